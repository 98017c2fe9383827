// The cost of calling an engine method from Lua through the wrapper layer
// (proxy check, type check, exception guard, result push), next to a bare
// lua_CFunction on a plain userdata doing the same work. Both are called with
// method syntax from a Lua loop, with the JIT on and off.

#include "common/Variant.h"
#include "common/runtime.h"
#include "voze/voze.h"

#include "ratio_main.h"

using namespace voze;

namespace
{

class Thing : public Object
{
public:
	double value = 42;
};

int w_Thing_getValue(lua_State *L)
{
	Thing *t = luax_checktype<Thing>(L, 1, GRAPHICS_QUAD_ID);
	double v = 0;
	luax_catchexcept(L, [&]() { v = t->value; });
	lua_pushnumber(L, v);
	return 1;
}

int bare_getValue(lua_State *L)
{
	Thing *t = *(Thing **) lua_touserdata(L, 1);
	lua_pushnumber(L, t->value);
	return 1;
}

const luaL_Reg thingFunctions[] = { { "getValue", w_Thing_getValue },  { nullptr, nullptr } };

const int CALLS = 100000;

lua_State *newState(bool jit, Thing *thing)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	luax_require(L, "voze");
	lua_pop(L, 1);
	luax_register_type(L, GRAPHICS_QUAD_ID, "Quad", thingFunctions, nullptr);

	luax_pushtype(L, GRAPHICS_QUAD_ID, thing);
	lua_setglobal(L, "wrapped");

	Thing **slot = (Thing **) lua_newuserdata(L, sizeof(Thing *));
	*slot = thing;
	lua_newtable(L);
	lua_newtable(L);
	lua_pushcfunction(L, bare_getValue);
	lua_setfield(L, -2, "getValue");
	lua_setfield(L, -2, "__index");
	lua_setmetatable(L, -2);
	lua_setglobal(L, "bare");

	luaL_dostring(L, jit ? "jit.on()" : "jit.off()");
	return L;
}

void runLoop(benchmark::State &state, const char *global, const char *method = "getValue")
{
	Thing *thing = new Thing();
	lua_State *L = newState(state.range(0) != 0, thing);
	std::string code = std::string("local o = ") + global +
	                   " return function(n) local s = 0 for i = 1, n do s = s + o:" + method + "() end return s end";
	luaL_dostring(L, code.c_str());
	int fn = luaL_ref(L, LUA_REGISTRYINDEX);
	for (auto _ : state)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
		lua_pushinteger(L, CALLS);
		lua_call(L, 1, 1);
		benchmark::DoNotOptimize(lua_tonumber(L, -1));
		lua_pop(L, 1);
	}
	// Seconds per call, shown by Google Benchmark with an SI prefix (n = ns).
	state.counters["per_call"] = benchmark::Counter((double) CALLS * state.iterations(),
	                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	lua_close(L);
	thing->release();
}

void BM_WrapperCall(benchmark::State &state)
{
	runLoop(state, "wrapped");
	state.SetLabel(state.range(0) ? "jit on" : "jit off");
}

void BM_BareCall(benchmark::State &state)
{
	runLoop(state, "bare");
	state.SetLabel(state.range(0) ? "jit on" : "jit off");
}

// Pushing an object that already has a live proxy (a lookup, no allocation).
void BM_PushExistingProxy(benchmark::State &state)
{
	Thing *thing = new Thing();
	lua_State *L = newState(true, thing);
	for (auto _ : state)
	{
		luax_pushtype(L, GRAPHICS_QUAD_ID, thing);
		lua_pop(L, 1);
	}
	lua_close(L);
	thing->release();
}

void BM_VariantSmallString(benchmark::State &state)
{
	lua_State *L = luaL_newstate();
	lua_pushstring(L, "fifteen bytes!!");
	for (auto _ : state)
	{
		Variant v = Variant::fromLua(L, -1);
		Variant copy = v;
		benchmark::DoNotOptimize(copy);
	}
	lua_close(L);
}

} // namespace

BENCHMARK(BM_BareCall)->Arg(1)->Arg(0);
BENCHMARK(BM_WrapperCall)->Arg(1)->Arg(0);
BENCHMARK(BM_PushExistingProxy);
BENCHMARK(BM_VariantSmallString);

int main(int argc, char **argv)
{
	bench::MedianReporter r;
	bench::runWithReporter(argc, argv, r);
	// The proxy check (released objects included) and the exception guard
	// against a bare lua_CFunction.
	r.cost("wrapped method call vs bare lua_CFunction, JIT on", "BM_WrapperCall/1", "BM_BareCall/1", "at most 1.3x");
	r.cost("wrapped method call vs bare lua_CFunction, JIT off", "BM_WrapperCall/0", "BM_BareCall/0", "at most 1.3x");
	return 0;
}
