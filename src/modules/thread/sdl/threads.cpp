#include "modules/thread/sdl/threads.h"
#include "common/Exception.h"

namespace voze
{
namespace thread
{
namespace sdl
{

Mutex::Mutex() : mutex(SDL_CreateMutex())
{
	if (mutex == nullptr)
		throw Exception("Could not create mutex: %s", SDL_GetError());
}

Mutex::~Mutex()
{
	SDL_DestroyMutex(mutex);
}

void Mutex::lock()
{
	SDL_LockMutex(mutex);
}

void Mutex::unlock()
{
	SDL_UnlockMutex(mutex);
}

Conditional::Conditional() : cond(SDL_CreateCond())
{
	if (cond == nullptr)
		throw Exception("Could not create condition variable: %s", SDL_GetError());
}

Conditional::~Conditional()
{
	SDL_DestroyCond(cond);
}

void Conditional::signal()
{
	SDL_CondSignal(cond);
}

void Conditional::broadcast()
{
	SDL_CondBroadcast(cond);
}

bool Conditional::wait(thread::Mutex *mutex, int timeout)
{
	SDL_mutex *m = ((Mutex *) mutex)->mutex;
	if (timeout < 0)
		return SDL_CondWait(cond, m) == 0;
	return SDL_CondWaitTimeout(cond, m, (Uint32) timeout) == 0;
}

Thread::Thread(Threadable *t) : t(t), running(false), thread(nullptr) {}

Thread::~Thread()
{
	// Owners wait for their thread before destroying it; a handle left here
	// belongs to a thread that was never waited for.
	if (thread != nullptr)
		SDL_DetachThread(thread);
}

bool Thread::start()
{
	Lock lock(mutex);
	if (running)
		return false;
	if (thread != nullptr)
	{
		// Reap the previous run, which has finished (running is false).
		SDL_WaitThread(thread, nullptr);
		thread = nullptr;
	}
	// The thread keeps its Threadable alive: take that reference before the
	// thread exists, so a caller that drops its own reference at once (or a
	// Lua collection) cannot destroy the object under the starting thread.
	t->retain();
	running = true;
	thread = SDL_CreateThread(runner, t->getThreadName(), this);
	if (thread == nullptr)
	{
		running = false;
		t->release();
	}
	return running;
}

void Thread::wait()
{
	SDL_Thread *handle;
	{
		Lock lock(mutex);
		handle = thread;
		thread = nullptr;
	}
	if (handle == nullptr)
		return;
	SDL_WaitThread(handle, nullptr);
	Lock lock(mutex);
	running = false;
}

bool Thread::isRunning()
{
	Lock lock(mutex);
	return running;
}

int Thread::runner(void *data)
{
	Thread *self = (Thread *) data;
	Threadable *t = self->t;
	t->threadFunction();
	{
		Lock lock(self->mutex);
		self->running = false;
	}
	// May destroy t (and with it this Thread); nothing touches self after.
	t->release();
	return 0;
}

} // sdl

Mutex *newMutex()
{
	return new sdl::Mutex();
}

Conditional *newConditional()
{
	return new sdl::Conditional();
}

Threadable::Threadable() : owner(new sdl::Thread(this)) {}

Threadable::~Threadable()
{
	delete owner;
}

bool Threadable::start()
{
	return owner->start();
}

void Threadable::wait()
{
	owner->wait();
}

bool Threadable::isRunning() const
{
	return owner->isRunning();
}

const char *Threadable::getThreadName() const
{
	return threadName.empty() ? nullptr : threadName.c_str();
}

} // thread
} // voze
