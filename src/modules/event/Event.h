#pragma once

#include "common/Module.h"
#include "common/Variant.h"
#include "modules/thread/threads.h"

#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace voze
{
namespace event
{

// An event: a name and its arguments, detached from any Lua state.
class Message : public Object
{
public:
	Message(const std::string &name, const std::vector<Variant> &args = {});
	~Message() override;

	// Pushes the name and every argument; returns their count.
	int toLua(lua_State *L);
	// Reads the name at index n and every following value up to the top of
	// the stack (stopping at the first nil). Raises a Lua error for a value
	// that cannot be carried.
	static Message *fromLua(lua_State *L, int n);

	const std::string name;
	const std::vector<Variant> args;
};

// The engine's event queue: a first-in-first-out list of messages that any
// thread may push to while the main thread polls.
class Event : public Module
{
public:
	~Event() override;

	ModuleType getModuleType() const override { return M_EVENT; }

	void push(Message *msg);
	// Takes the oldest message; its reference passes to the caller.
	bool poll(Message *&msg);
	virtual void clear();

	// A hint without the lock: a message pushed by another thread at this
	// moment may be seen only at the next check.
	bool hasMessages() const { return count.load(std::memory_order_relaxed) > 0; }

	// Moves pending platform events into the queue.
	virtual void pump() = 0;
	// Blocks for the next platform event and returns its translation
	// directly (null when it has none); the caller owns the reference.
	virtual Message *wait() = 0;

protected:
	thread::MutexRef mutex;
	std::deque<Message *> queue;
	std::atomic<size_t> count{0};
};

} // event
} // voze
