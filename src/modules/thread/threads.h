#pragma once

// Locks, condition variables and thread ownership used across the engine
// (event queue, channels, audio and video workers). The implementations sit
// on SDL's primitives (sdl/threads.h).

#include "common/Object.h"

#include <string>

namespace voze
{
namespace thread
{

// A recursive mutex: the owning thread may lock it again.
class Mutex
{
public:
	virtual ~Mutex() {}
	virtual void lock() = 0;
	virtual void unlock() = 0;
};

class Conditional
{
public:
	virtual ~Conditional() {}
	virtual void signal() = 0;
	virtual void broadcast() = 0;
	// A negative timeout waits without limit; otherwise at most timeout
	// milliseconds. True when woken rather than timed out.
	virtual bool wait(Mutex *mutex, int timeout = -1) = 0;
};

// Holds a mutex locked for its own lifetime.
class Lock
{
public:
	explicit Lock(Mutex *m) : mutex(m) { mutex->lock(); }
	explicit Lock(Mutex &m) : mutex(&m) { mutex->lock(); }
	~Lock() { mutex->unlock(); }
	Lock(const Lock &) = delete;
	Lock &operator=(const Lock &) = delete;

private:
	Mutex *mutex;
};

// Starts without a mutex; setLock locks the new one before unlocking the old.
class EmptyLock
{
public:
	EmptyLock() : mutex(nullptr) {}
	~EmptyLock()
	{
		if (mutex)
			mutex->unlock();
	}
	void setLock(Mutex *m)
	{
		if (m)
			m->lock();
		if (mutex)
			mutex->unlock();
		mutex = m;
	}
	void setLock(Mutex &m) { setLock(&m); }
	EmptyLock(const EmptyLock &) = delete;
	EmptyLock &operator=(const EmptyLock &) = delete;

private:
	Mutex *mutex;
};

Mutex *newMutex();
Conditional *newConditional();

// Members that own their primitive for the lifetime of the enclosing object.
class MutexRef
{
public:
	MutexRef() : mutex(newMutex()) {}
	~MutexRef() { delete mutex; }
	MutexRef(const MutexRef &) = delete;
	MutexRef &operator=(const MutexRef &) = delete;
	operator Mutex *() const { return mutex; }
	Mutex *operator->() const { return mutex; }

private:
	Mutex *mutex;
};

class ConditionalRef
{
public:
	ConditionalRef() : cond(newConditional()) {}
	~ConditionalRef() { delete cond; }
	ConditionalRef(const ConditionalRef &) = delete;
	ConditionalRef &operator=(const ConditionalRef &) = delete;
	operator Conditional *() const { return cond; }
	Conditional *operator->() const { return cond; }

private:
	Conditional *cond;
};

namespace sdl
{
class Thread;
}

// An object that owns an operating-system thread running threadFunction().
class Threadable : public Object
{
public:
	Threadable();
	~Threadable() override;

	virtual void threadFunction() = 0;

	// False when already running or when the thread could not be created.
	bool start();
	// Blocks until threadFunction has returned (at once when not started).
	void wait();
	bool isRunning() const;
	const char *getThreadName() const;

protected:
	sdl::Thread *owner;
	std::string threadName;
};

} // thread
} // voze
