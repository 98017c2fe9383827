/*
 * Carries events between Lua and the engine as reference-counted messages in a locked queue. A
 * message is built from stack values or pushed back as them; the queue takes its own reference on
 * push and hands that same one out on poll. The atomic count is updated under the lock, so it
 * follows each change.
 */
#include "modules/event/Event.h"

namespace voze
{
namespace event
{

Message::Message(const std::string &name, const std::vector<Variant> &args) : name(name), args(args) {}

Message::~Message() {}

int Message::toLua(lua_State *L)
{
	luax_pushstring(L, name);
	for (const Variant &v : args)
		v.toLua(L);
	return (int) args.size() + 1;
}

Message *Message::fromLua(lua_State *L, int n)
{
	std::string name = luax_checkstring(L, n);
	std::vector<Variant> vargs;
	int top = lua_gettop(L);
	// The game's own events come back to its own state; a worker's go to
	// the game's.
	bool sameState = !luax_isworkerstate(L);
	for (int i = n + 1; i <= top; i++)
	{
		if (lua_isnoneornil(L, i))
			break;
		vargs.push_back(Variant::fromLua(L, i, true, sameState));
		if (vargs.back().getType() == Variant::UNKNOWN)
		{
			// luaL_error may jump out without running destructors, so the collected arguments are
			// released first.
			vargs.clear();
			Variant::explainUnknown(L, i, sameState);
			luaL_error(L, "Argument %d can't be stored safely\nExpected boolean, number, string or userdata.", i);
			return nullptr;
		}
	}
	return new Message(name, vargs);
}

Event::~Event()
{
	Event::clear();
}

void Event::push(Message *msg)
{
	thread::Lock lock(mutex);
	msg->retain();
	queue.push_back(msg);
	count.store(queue.size(), std::memory_order_relaxed);
}

bool Event::poll(Message *&msg)
{
	thread::Lock lock(mutex);
	if (queue.empty())
		return false;
	msg = queue.front();
	queue.pop_front();
	count.store(queue.size(), std::memory_order_relaxed);
	return true;
}

void Event::clear()
{
	thread::Lock lock(mutex);
	for (Message *m : queue)
		m->release();
	queue.clear();
	count.store(0, std::memory_order_relaxed);
}

} // event
} // voze
