/*
 * Gives Lua scripts the methods of a channel, through which values travel as Variants. Each method
 * takes its channel from argument 1; push and supply convert argument 2 first, while pop, demand
 * and peek turn a Variant back into a Lua value. Calls that move values go through
 * luax_catchexcept, and performAtomic runs a Lua function between beginAtomic and endAtomic.
 */
#include "modules/thread/wrap_Thread.h"

namespace voze
{
namespace thread
{

static const char *const CROSS_STATE_TYPES = "boolean, number, string, voze type, or flat table expected";

Channel *luax_checkchannel(lua_State *L, int idx)
{
	return luax_checktype<Channel>(L, idx, THREAD_CHANNEL_ID);
}

static Variant checkValue(lua_State *L, int idx)
{
	// A nil argument is a value; a missing one is not.
	Variant v = lua_isnone(L, idx) ? Variant() : Variant::fromLua(L, idx, true);
	// Covers a missing argument as well as a value that cannot be converted, so push() fails where
	// push(nil) passes.
	if (v.getType() == Variant::UNKNOWN)
	{
		Variant::explainUnknown(L, idx);
		luaL_argerror(L, idx, CROSS_STATE_TYPES);
	}
	return v;
}

int w_Channel_push(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	Variant v = checkValue(L, 2);
	luax_catchexcept(L, [&]() { c->push(std::move(v)); });
	return 0;
}

int w_Channel_supply(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	Variant v = checkValue(L, 2);
	luax_catchexcept(L, [&]() { c->supply(v); });
	return 0;
}

int w_Channel_pop(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	Variant v = Variant::nil();
	bool got = false;
	luax_catchexcept(L, [&]() { got = c->pop(&v); });
	// An empty channel and a stored nil both reach Lua as nil; getCount can tell them apart
	// beforehand.
	if (got)
		v.toLua(L);
	else
		lua_pushnil(L);
	return 1;
}

int w_Channel_demand(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	Variant v = Variant::nil();
	luax_catchexcept(L, [&]() { c->demand(&v); });
	v.toLua(L);
	return 1;
}

int w_Channel_peek(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	Variant v = Variant::nil();
	bool got = false;
	luax_catchexcept(L, [&]() { got = c->peek(&v); });
	if (got)
		v.toLua(L);
	else
		lua_pushnil(L);
	return 1;
}

int w_Channel_getCount(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	lua_pushinteger(L, c->getCount());
	return 1;
}

int w_Channel_clear(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	c->clear();
	return 0;
}

int w_Channel_performAtomic(lua_State *L)
{
	Channel *c = luax_checkchannel(L, 1);
	luaL_checktype(L, 2, LUA_TFUNCTION);

	// func(channel, ...) with the channel's lock held for the whole call.
	int top = lua_gettop(L);
	lua_pushvalue(L, 2);
	lua_pushvalue(L, 1);
	for (int i = 3; i <= top; i++)
		lua_pushvalue(L, i);

	// The function may release the channel's proxy (and collect it); the
	// channel must outlive the call that unlocks it.
	c->retain();
	c->beginAtomic();
	// With channel, function, a and b, top is 4: the copies pushed are function, channel, a and b,
	// so 3 arguments are passed. A protected call is needed because an error jumping out of here
	// would skip endAtomic and release.
	int status = lua_pcall(L, top - 1, LUA_MULTRET, 0);
	c->endAtomic();
	c->release();

	// The error is raised once the lock is released.
	if (status != 0)
		return lua_error(L);
	// The call consumed the copies, so whatever lies above the original arguments is the
	// function's results.
	return lua_gettop(L) - top;
}

static const luaL_Reg w_Channel_functions[] = {
	{ "push", w_Channel_push },
	{ "supply", w_Channel_supply },
	{ "pop", w_Channel_pop },
	{ "demand", w_Channel_demand },
	{ "peek", w_Channel_peek },
	{ "getCount", w_Channel_getCount },
	{ "clear", w_Channel_clear },
	{ "performAtomic", w_Channel_performAtomic },
	{ nullptr, nullptr }
};

extern "C" int luaopen_channel(lua_State *L)
{
	return luax_register_type(L, THREAD_CHANNEL_ID, "Channel", w_Channel_functions, nullptr);
}

} // thread
} // voze
