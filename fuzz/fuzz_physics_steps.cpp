// Worlds stepped with arbitrary sequences of time steps, gravities and
// velocities: touching awake bodies, then update(dt) with subnormal, tiny,
// huge, negative and non-number steps in any order. Every call must return or
// raise a Lua error from the engine's own checks; an assertion inside Box2D
// (raised through the bridge, "Box2D assertion failed") means a condition
// reached the solver that the boundary should have refused, and aborts.

#include "voze/voze.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

lua_State *L = nullptr;

void closeState()
{
	if (L != nullptr)
		lua_close(L);
	L = nullptr;
}

const char *SCRIPT = R"(
local physics = require('voze.physics')
local special = { 0, -0.0, 1/60, 1/30, 1, 100, 1e-37, 1e-38, 1e-40, 1e-45, 1.2e-38, 1e-9, 1e-10,
  3.4e38, 1e30, 1e20, 1e6, -1, -1e-40, 0/0, 1/0, -1/0, 2^-149, 2^-126, 9.81 * 30, 1e5 }
return function(s)
  local pos = 1
  local function byte()
    local b = s:byte(pos) or 0
    pos = pos + 1
    return b
  end
  local function number()
    local k = byte()
    if k < 192 then return special[k % #special + 1] end
    -- Any single-precision value from its bits, made with arithmetic: NaNs
    -- read through the FFI would keep payloads the VM takes for type tags.
    local bits = byte() + byte() * 256 + byte() * 65536
    local top = byte()
    bits = bits + (top % 128) * 16777216
    local sign = top >= 128 and -1 or 1
    local exp, mant = math.floor(bits / 8388608) % 256, bits % 8388608
    if exp == 255 then return mant == 0 and sign / 0 or 0 / 0 end
    if exp == 0 then return sign * math.ldexp(mant, -149) end
    return sign * math.ldexp(mant + 8388608, exp - 150)
  end
  local world = physics.newWorld(0, 9.81 * 30, byte() % 2 == 0)
  local ground = physics.newBody(world, 0, 100, 'static')
  physics.newFixture(ground, physics.newRectangleShape(400, 20))
  local bodies = {}
  for i = 1, 1 + byte() % 5 do
    local b = physics.newBody(world, (i - 3) * 15, 80 - (i % 2) * 12, 'dynamic')
    local shape = i % 2 == 0 and physics.newCircleShape(8) or physics.newRectangleShape(16, 16)
    physics.newFixture(b, shape, 1)
    bodies[i] = b
  end
  world:update(1/60)
  while pos <= #s do
    local op = byte() % 8
    local ok, err
    if op < 5 then
      ok, err = pcall(world.update, world, number())
    elseif op == 5 then
      ok, err = pcall(world.setGravity, world, number(), number())
    elseif op == 6 then
      local b = bodies[byte() % #bodies + 1]
      ok, err = pcall(b.setLinearVelocity, b, number(), number())
    else
      local b = bodies[byte() % #bodies + 1]
      ok, err = pcall(b.applyLinearImpulse, b, number(), number())
    end
    if not ok and tostring(err):find('Box2D assertion failed', 1, true) then
      return tostring(err)
    end
  end
  world:destroy()
end
)";

} // anonymous namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static int fn = LUA_NOREF;
	if (L == nullptr)
	{
		atexit(closeState);
		L = luaL_newstate();
		luaL_openlibs(L);
		voze::luax_preload(L, luaopen_voze, "voze");
		if (luaL_dostring(L, "require('voze')") != 0 || luaL_dostring(L, SCRIPT) != 0)
		{
			fprintf(stderr, "%s\n", lua_tostring(L, -1));
			abort();
		}
		fn = luaL_ref(L, LUA_REGISTRYINDEX);
	}

	lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
	lua_pushlstring(L, (const char *) data, size);
	if (lua_pcall(L, 1, 1, 0) != 0)
	{
		// Errors outside the guarded calls are the harness's own.
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		abort();
	}
	if (lua_isstring(L, -1))
	{
		fprintf(stderr, "assertion reached inside Box2D: %s\n", lua_tostring(L, -1));
		abort();
	}
	lua_pop(L, 1);
	lua_gc(L, LUA_GCSTEP, 0);
	return 0;
}
