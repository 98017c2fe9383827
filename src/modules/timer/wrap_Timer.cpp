/*
 * Exposes the timer to Lua by two routes: a table of C functions registered when the module is
 * opened, and plain C exports called through the FFI. Both end in the same Timer instance, so a
 * step made by one route changes the delta read by the other.
 */
#include "modules/timer/sdl/Timer.h"
#include "common/runtime.h"
#include "common/embedded.h"
#include "common/config.h"

extern const unsigned char voze_wrap_timer_lua[];
extern const size_t voze_wrap_timer_lua_size;

namespace voze
{
namespace timer
{

#define instance() (Module::getInstance<Timer>(Module::M_TIMER))

int w_step(lua_State *)
{
	instance()->step();
	return 0;
}

int w_getDelta(lua_State *L)
{
	lua_pushnumber(L, instance()->getDelta());
	return 1;
}

int w_getFPS(lua_State *L)
{
	lua_pushinteger(L, instance()->getFPS());
	return 1;
}

int w_getAverageDelta(lua_State *L)
{
	lua_pushnumber(L, instance()->getAverageDelta());
	return 1;
}

int w_sleep(lua_State *L)
{
	// A non-number raises a Lua error here. Fractions of a millisecond are dropped by the SDL
	// timer, so 0.0019 sleeps for 1 ms and 0.0005 for 0.
	instance()->sleep(luaL_checknumber(L, 1));
	return 0;
}

int w_getTime(lua_State *L)
{
	lua_pushnumber(L, Timer::getTime());
	return 1;
}

static const luaL_Reg functions[] = {
	{ "step", w_step },
	{ "getDelta", w_getDelta },
	{ "getFPS", w_getFPS },
	{ "getAverageDelta", w_getAverageDelta },
	{ "sleep", w_sleep },
	{ "getTime", w_getTime },
	{ nullptr, nullptr }
};

extern "C" int luaopen_voze_timer(lua_State *L)
{
	Timer *inst = luax_instancemodule<Timer>(L, Module::M_TIMER, [] { return new sdl::Timer(); });
	luax_register_module(L, { inst, "timer", MODULE_ID, functions, nullptr });

	// The copy of the module table is an argument for the embedded chunk; the original stays on
	// the stack as the return value.
	lua_pushvalue(L, -1);
	luax_pushjitffi(L);
	runEmbeddedChunk(L, voze_wrap_timer_lua, voze_wrap_timer_lua_size, "wrap_Timer.lua", 2);
	return 1;
}

} // timer
} // voze

// Called through the FFI.
VOZE_EXPORT void voze_timer_ffi_step(void)
{
	if (voze::timer::Timer *t = voze::Module::getInstance<voze::timer::Timer>(voze::Module::M_TIMER))
		t->step();
}

VOZE_EXPORT double voze_timer_ffi_getdelta(void)
{
	voze::timer::Timer *t = voze::Module::getInstance<voze::timer::Timer>(voze::Module::M_TIMER);
	// Without a timer module the delta reads as 0, and step and sleep do nothing.
	return t ? t->getDelta() : 0.0;
}

VOZE_EXPORT double voze_timer_ffi_gettime(void)
{
	// The clock is static, so this needs no instance.
	return voze::timer::Timer::getTime();
}

VOZE_EXPORT void voze_timer_ffi_sleep(double seconds)
{
	if (voze::timer::Timer *t = voze::Module::getInstance<voze::timer::Timer>(voze::Module::M_TIMER))
		t->sleep(seconds);
}
