#pragma once

#include <atomic>

namespace voze
{

// Reference-counted base of every engine object. The creator holds the first
// reference; the object deletes itself when the last one is released. Counts
// are atomic so objects can be shared with audio, video and worker threads.
class Object
{
public:
	Object() : count(1) {}
	Object(const Object &) : count(1) {}
	Object &operator=(const Object &) { return *this; }
	virtual ~Object();

	int getReferenceCount() const { return count.load(); }
	void retain() { count.fetch_add(1); }
	// Takes a reference unless the count already reached 0 (the object is
	// being destroyed on another thread). For registries of weak pointers.
	bool retainIfAlive()
	{
		int c = count.load();
		while (c > 0)
			if (count.compare_exchange_weak(c, c + 1))
				return true;
		return false;
	}
	void release()
	{
		if (count.fetch_sub(1) == 1)
		{
			std::atomic_thread_fence(std::memory_order_seq_cst);
			delete this;
		}
	}

private:
	std::atomic<int> count;
};

// Owning reference to an Object (or subclass).
template <typename T>
class StrongRef
{
public:
	enum AcquireType { RETAIN, ACQUIRE };

	StrongRef() : object(nullptr) {}
	StrongRef(T *obj, AcquireType how = RETAIN) : object(obj)
	{
		if (object && how == RETAIN)
			object->retain();
	}
	StrongRef(const StrongRef &other) : object(other.object)
	{
		if (object)
			object->retain();
	}
	StrongRef(StrongRef &&other) noexcept : object(other.object) { other.object = nullptr; }
	~StrongRef()
	{
		if (object)
			object->release();
	}

	StrongRef &operator=(const StrongRef &other)
	{
		set(other.object);
		return *this;
	}
	StrongRef &operator=(StrongRef &&other) noexcept
	{
		if (this != &other)
		{
			T *old = object;
			object = other.object;
			other.object = nullptr;
			if (old)
				old->release();
		}
		return *this;
	}

	T *operator->() const { return object; }
	operator T *() const { return object; }

	// The new object is retained before the old one is released, so assigning
	// an object to the reference that already holds it is safe.
	void set(T *obj, AcquireType how = RETAIN)
	{
		if (obj && how == RETAIN)
			obj->retain();
		T *old = object;
		object = obj;
		if (old)
			old->release();
	}

	T *get() const { return object; }

private:
	T *object;
};

} // voze
