#include "modules/event/sdl/Event.h"
#include "common/embedded.h"
#include "common/config.h"

extern const unsigned char voze_wrap_event_lua[];
extern const size_t voze_wrap_event_lua_size;

namespace voze
{
namespace event
{

#define instance() (Module::getInstance<Event>(Module::M_EVENT))

static int w_poll_i(lua_State *L)
{
	Message *m = nullptr;
	if (instance()->poll(m))
	{
		int n = 0;
		// The queue's reference came with the message; drop it even when
		// pushing the values fails.
		luax_catchexcept(L, [&]() { n = m->toLua(L); }, [&](bool) { m->release(); });
		return n;
	}
	return 0;
}

int w_pump(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->pump(); });
	return 0;
}

// The iterator is made once, as the upvalue, not per frame.
int w_poll(lua_State *L)
{
	lua_pushvalue(L, lua_upvalueindex(1));
	return 1;
}

int w_wait(lua_State *L)
{
	Message *m = nullptr;
	luax_catchexcept(L, [&]() { m = instance()->wait(); });
	if (m == nullptr)
		return 0;
	int n = 0;
	luax_catchexcept(L, [&]() { n = m->toLua(L); }, [&](bool) { m->release(); });
	return n;
}

int w_push(lua_State *L)
{
	Message *m = Message::fromLua(L, 1);
	instance()->push(m);
	m->release();
	luax_pushboolean(L, true);
	return 1;
}

int w_clear(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->clear(); });
	return 0;
}

int w_quit(lua_State *L)
{
	std::vector<Variant> args;
	bool sameState = !luax_isworkerstate(L);
	Variant v = lua_isnoneornil(L, 1) ? Variant::nil() : Variant::fromLua(L, 1, true, sameState);
	if (v.getType() == Variant::UNKNOWN)
	{
		Variant::explainUnknown(L, 1, sameState);
		return luaL_error(L, "Argument 1 can't be stored safely\nExpected boolean, number, string or userdata.");
	}
	args.push_back(v);
	Message *m = new Message("quit", args);
	instance()->push(m);
	m->release();
	luax_pushboolean(L, true);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "pump", w_pump },
	{ "wait", w_wait },
	{ "push", w_push },
	{ "clear", w_clear },
	{ "quit", w_quit },
	{ nullptr, nullptr }
};

// When the game's state closes, the messages left in the queue go with it:
// they may carry objects bound to that state, and a worker that keeps the
// module alive must not hand them to the next run.
static const char STATE_GUARD_MT[] = "_voze_event_stateguard_mt";

static int w_stateGuard_gc(lua_State *L)
{
	Event **slot = (Event **) luax_toownudata(L, 1, sizeof(Event *), STATE_GUARD_MT);
	if (slot != nullptr && *slot != nullptr)
	{
		(*slot)->Event::clear();
		(*slot)->release();
		*slot = nullptr;
	}
	return 0;
}

extern "C" int luaopen_voze_event(lua_State *L)
{
	Event *inst = luax_instancemodule<Event>(L, Module::M_EVENT, [] { return new sdl::Event(); });
	luax_register_module(L, { inst, "event", MODULE_ID, functions, nullptr });

	lua_getfield(L, LUA_REGISTRYINDEX, "_voze_event_stateguard");
	bool guarded = !lua_isnil(L, -1);
	lua_pop(L, 1);
	if (!guarded && !luax_isworkerstate(L))
	{
		Event **slot = (Event **) lua_newuserdata(L, sizeof(Event *));
		*slot = inst;
		inst->retain();
		luaL_newmetatable(L, STATE_GUARD_MT);
		lua_pushcfunction(L, w_stateGuard_gc);
		lua_setfield(L, -2, "__gc");
		lua_setmetatable(L, -2);
		lua_setfield(L, LUA_REGISTRYINDEX, "_voze_event_stateguard");
	}

	lua_pushcfunction(L, w_poll_i);
	lua_pushcclosure(L, w_poll, 1);
	lua_setfield(L, -2, "poll");

	lua_pushvalue(L, -1);
	lua_createtable(L, 0, 2);
	lua_pushcfunction(L, w_pump);
	lua_setfield(L, -2, "pump");
	lua_pushcfunction(L, w_poll_i);
	lua_setfield(L, -2, "iterator");
	luax_pushjitffi(L);
	runEmbeddedChunk(L, voze_wrap_event_lua, voze_wrap_event_lua_size, "wrap_Event.lua", 3);
	return 1;
}

} // event
} // voze

// Called through the FFI; no exception may leave them.
VOZE_EXPORT int voze_event_ffi_pump(void)
{
	voze::event::Event *ev = voze::Module::getInstance<voze::event::Event>(voze::Module::M_EVENT);
	if (ev == nullptr)
		return -1;
	try
	{
		ev->pump();
	}
	catch (const std::exception &)
	{
		return -1;
	}
	return 0;
}

VOZE_EXPORT int voze_event_ffi_hasmessages(void)
{
	voze::event::Event *ev = voze::Module::getInstance<voze::event::Event>(voze::Module::M_EVENT);
	return ev != nullptr && ev->hasMessages() ? 1 : 0;
}
