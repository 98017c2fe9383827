#pragma once

#include "modules/thread/threads.h"

#include <SDL_thread.h>

namespace voze
{
namespace thread
{
namespace sdl
{

class Mutex : public thread::Mutex
{
public:
	Mutex();
	~Mutex() override;
	void lock() override;
	void unlock() override;

private:
	friend class Conditional;
	SDL_mutex *mutex;
};

class Conditional : public thread::Conditional
{
public:
	Conditional();
	~Conditional() override;
	void signal() override;
	void broadcast() override;
	bool wait(thread::Mutex *mutex, int timeout = -1) override;

private:
	SDL_cond *cond;
};

// Runs a Threadable on an SDL thread. The running flag and the handle are
// guarded by the thread's own mutex; threadFunction runs without it.
class Thread
{
public:
	explicit Thread(Threadable *t);
	~Thread();

	bool start();
	void wait();
	bool isRunning();

private:
	static int runner(void *data);

	Threadable *t;
	bool running;
	SDL_Thread *thread;
	Mutex mutex;
};

} // sdl
} // thread
} // voze
