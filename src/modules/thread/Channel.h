#pragma once

#include "common/Variant.h"
#include "modules/thread/threads.h"

#include <SDL_thread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

namespace voze
{
namespace thread
{

// A thread-safe FIFO of values shared between Lua states. Channels belong to
// the process, not to a game's run: a named channel keeps its values across a
// restart, and workers of an ended run may go on using theirs.
class Channel : public Object
{
public:
	Channel();
	~Channel() override;

	// The channel of that name, created when missing; the caller gets a
	// reference of its own.
	static Channel *getChannel(const std::string &name);

	// Returns the value's id (the count of values sent after it).
	uint64_t push(const Variant &v);
	uint64_t push(Variant &&v);
	// Pushes and waits until the value was taken out (or cleared).
	void supply(const Variant &v);
	bool pop(Variant *v);
	// Waits until a value is there.
	void demand(Variant *v);
	bool peek(Variant *v);
	int getCount();
	void clear();

	// performAtomic: the lock is held around the whole call; blocking calls
	// inside it would wait for a thread that can never get the lock.
	void beginAtomic();
	void endAtomic();

private:
	Channel(const std::string &name, bool named);

	// Holds the lock unless this thread already holds it in performAtomic.
	class Guard
	{
	public:
		explicit Guard(Channel &c) : c(c), locked(!c.inAtomic())
		{
			if (locked)
				c.mutex.lock();
		}
		~Guard()
		{
			if (locked)
				c.mutex.unlock();
		}

	private:
		Channel &c;
		bool locked;
	};

	bool inAtomic() const
	{
		SDL_threadID owner = atomicOwner.load(std::memory_order_relaxed);
		return owner != 0 && owner == SDL_ThreadID();
	}

	// These expect the lock held.
	template <typename V>
	uint64_t pushLocked(V &&v);
	bool popLocked(Variant *v);
	void checkMayBlock(const char *what) const;
	void wake();
	// Drops the self-reference a named channel holds while it has values.
	// The caller always holds a reference of its own, so this never
	// destroys the channel.
	void releaseSelf();

	// A ring of slots that grows by doubling: a burst of values costs one
	// allocation now and then instead of one block per few values, and a
	// queue that fills and drains keeps reusing the same (cached) memory.
	// Empty slots hold nil, so taken values keep nothing alive.
	class Ring
	{
	public:
		bool empty() const { return count == 0; }
		size_t size() const { return count; }
		Variant &front() { return slots[head]; }
		template <typename V>
		void push(V &&v)
		{
			if (count == slots.size())
				grow();
			slots[(head + count) & (slots.size() - 1)] = std::forward<V>(v);
			count++;
		}
		// Moves the first value out; its slot is left nil.
		void pop(Variant *v)
		{
			*v = std::move(slots[head]);
			head = (head + 1) & (slots.size() - 1);
			if (--count == 0)
				drained();
		}
		void clear();

	private:
		void grow();
		void drained();
		std::vector<Variant> slots;
		size_t head = 0;
		size_t count = 0;
	};

	// A plain mutex and condition variable: the lock is taken on every
	// operation, and the recursion performAtomic needs is handled by Guard.
	std::mutex mutex;
	std::condition_variable cond;
	Ring queue;
	bool named;
	std::string name;
	uint64_t sent;
	uint64_t received;
	bool selfRetained;
	int atomicDepth;
	std::atomic<SDL_threadID> atomicOwner;
	// Threads waiting on cond; wake-ups are skipped when there are none.
	int waiters;
};

// The operations games use by the thousand per frame are inline, so that
// callers pay for the lock and the slot and nothing more.

inline void Channel::wake()
{
	if (waiters > 0)
		cond.notify_all();
}

template <typename V>
inline uint64_t Channel::pushLocked(V &&v)
{
	// A named channel with values keeps itself alive, so values left by a
	// thread that ends are there for the next getChannel of that name.
	if (named && queue.empty() && !selfRetained)
	{
		retain();
		selfRetained = true;
	}
	queue.push(std::forward<V>(v));
	wake();
	return ++sent;
}

inline bool Channel::popLocked(Variant *v)
{
	if (queue.empty())
		return false;
	queue.pop(v);
	received++;
	wake();
	if (named && queue.empty())
		releaseSelf();
	return true;
}

inline uint64_t Channel::push(const Variant &v)
{
	Guard g(*this);
	return pushLocked(v);
}

inline uint64_t Channel::push(Variant &&v)
{
	Guard g(*this);
	return pushLocked(std::move(v));
}

inline bool Channel::pop(Variant *v)
{
	Guard g(*this);
	return popLocked(v);
}

} // thread
} // voze
