// Three scenes (a 200-box pyramid, 1,000 circles falling on a chain terrain,
// a chain of 100 bodies and joints), each stepped STEPS times at 1/60 s:
// bare Box2D from C++, and World:update called from a Lua loop with the JIT
// on and off. The Lua figures also run the bare scene in every iteration and
// report their ratio to it ("vs_bare"), which keeps the comparison fair on a
// busy machine. Times are the thread's CPU time. Both sides build the scene from the same numbers (computed
// in double, the meter set to 1), so they simulate the same thing.
//
// The callback benchmark steps the circles with a Lua preSolve callback and
// without one, and reports the difference per callback made.

#include "voze/voze.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>
#include "../common/ratio_main.h"

#include <time.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{

// Thread CPU time: the machine is shared, and wall time would count the
// other processes' turns.
double now()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// 240 steps of 1/60 s make 4 simulated seconds per timed run, on both the C++ and the Lua side.
const int STEPS = 240;
const float DT = 1.0f / 60.0f;

// The values index sceneNames and travel through the benchmark arguments as plain integers, so the
// order here and in that array must stay the same.
enum Scene
{
	PYRAMID,
	CIRCLES,
	JOINTS
};

const char *sceneNames[] = { "pyramid", "circles", "joints" };

// Bare Box2D ----------------------------------------------------------------

std::unique_ptr<b2World> buildBare(Scene scene)
{
	std::unique_ptr<b2World> w(new b2World(b2Vec2(0.0f, -10.0f)));
	b2BodyDef groundDef;
	b2Body *ground = w->CreateBody(&groundDef);

	if (scene == PYRAMID)
	{
		b2PolygonShape floor;
		floor.SetAsBox(40.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
		ground->CreateFixture(&floor, 0.0f);
		b2PolygonShape box;
		// SetAsBox takes half extents, so this is the 1 by 1 box of the Lua scene; the floor's 40
		// and 0.5 likewise match 80 by 1 there.
		box.SetAsBox(0.5f, 0.5f);
		int made = 0;
		for (int row = 0; made < 200; row++)
		{
			// Each row has one box fewer than the row below. Rows of 20 down to 5 boxes add up to
			// exactly 200, so the loop ends after 16 rows and n never reaches zero.
			int n = 20 - row;
			for (int i = 0; i < n && made < 200; i++, made++)
			{
				b2BodyDef def;
				def.type = b2_dynamicBody;
				// Centres the row on x = 0: with n = 20 the boxes run from -10.45 to 10.45. The
				// 1.1 spacing leaves gaps of 0.1, and a row with one box fewer starts 0.55 further
				// right, so its boxes straddle the gaps below. Row 0 rests on the floor's top at y
				// = 0.
				def.position.Set((float) (-n * 0.55 + i * 1.1 + 0.55), (float) (0.5 + row * 1.0));
				w->CreateBody(&def)->CreateFixture(&box, 1.0f)->SetFriction(0.2f);
			}
		}
	}
	else if (scene == CIRCLES)
	{
		std::vector<b2Vec2> terrain;
		for (int i = 0; i <= 200; i++)
		{
			// The points run from x = 50 down to -50. Box2D's chains collide on one side only, to
			// the right of their direction, so going leftwards makes the upper side solid; in the
			// opposite order the circles would fall through.
			double x = 50.0 - i * 0.5;
			terrain.push_back(b2Vec2((float) x, (float) (2.0 * std::sin(x * 0.3))));
		}
		b2ChainShape chain;
		chain.CreateChain(terrain.data(), (int) terrain.size(), terrain[1], terrain[terrain.size() - 2]);
		ground->CreateFixture(&chain, 0.0f)->SetFriction(0.2f);
		b2CircleShape circle;
		circle.m_radius = 0.25f;
		for (int i = 0; i < 1000; i++)
		{
			b2BodyDef def;
			def.type = b2_dynamicBody;
			// A grid of 50 columns and 20 rows, from (-20, 5) to (19.2, 20.2). The integer
			// division i / 50 gives the row, which Lua needs math.floor for. At 0.8 apart, circles
			// of diameter 0.5 start without touching, above the terrain's highest possible point
			// of 2.
			def.position.Set((float) (-20.0 + (i % 50) * 0.8), (float) (5.0 + (i / 50) * 0.8));
			w->CreateBody(&def)->CreateFixture(&circle, 1.0f)->SetFriction(0.2f);
		}
	}
	else
	{
		b2PolygonShape link;
		link.SetAsBox(0.25f, 0.0625f);
		b2Body *prev = ground;
		for (int i = 0; i < 100; i++)
		{
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position.Set((float) (0.25 + i * 0.5), 20.0f);
			b2Body *b = w->CreateBody(&def);
			b->CreateFixture(&link, 20.0f)->SetFriction(0.2f);
			b2RevoluteJointDef jd;
			// The anchor is the left end of link i: link 0 is centred at 0.25 and hinged to the
			// ground at 0, link 1 is centred at 0.75 and hinged to link 0 at 0.5. The last link's
			// right end hangs free.
			jd.Initialize(prev, b, b2Vec2((float) (i * 0.5), 20.0f));
			w->CreateJoint(&jd);
			prev = b;
		}
	}
	return w;
}

double runBare(Scene scene)
{
	// The world is built before the clock starts and destroyed after the result is computed, so
	// only stepping is timed. Step's 8 and 6 are the velocity and position iterations.
	std::unique_ptr<b2World> w = buildBare(scene);
	double start = now();
	for (int i = 0; i < STEPS; i++)
		w->Step(DT, 8, 6);
	return now() - start;
}

// The same scenes from Lua ----------------------------------------------------

const char *luaScenes = R"lua(
local physics = require("voze.physics")
physics.setMeter(1)
local world
local scenes = {}

function scenes.pyramid()
  local ground = physics.newBody(world, 0, 0, "static")
  physics.newFixture(ground, physics.newRectangleShape(0, -0.5, 80, 1), 0)
  local box = physics.newRectangleShape(1, 1)
  local made, row = 0, 0
  while made < 200 do
    local n = 20 - row
    local i = 0
    while i < n and made < 200 do
      local b = physics.newBody(world, -n * 0.55 + i * 1.1 + 0.55, 0.5 + row * 1.0, "dynamic")
      physics.newFixture(b, box, 1)
      i, made = i + 1, made + 1
    end
    row = row + 1
  end
end

function scenes.circles()
  local terrain = {}
  for i = 0, 200 do
    local x = 50.0 - i * 0.5
    terrain[#terrain + 1] = x
    terrain[#terrain + 1] = 2.0 * math.sin(x * 0.3)
  end
  local ground = physics.newBody(world, 0, 0, "static")
  physics.newFixture(ground, physics.newChainShape(false, terrain), 0)
  local circle = physics.newCircleShape(0.25)
  for i = 0, 999 do
    local b = physics.newBody(world, -20.0 + (i % 50) * 0.8, 5.0 + math.floor(i / 50) * 0.8, "dynamic")
    physics.newFixture(b, circle, 1)
  end
end

function scenes.joints()
  local ground = physics.newBody(world, 0, 0, "static")
  local link = physics.newRectangleShape(0.5, 0.125)
  local prev = ground
  for i = 0, 99 do
    local b = physics.newBody(world, 0.25 + i * 0.5, 20, "dynamic")
    physics.newFixture(b, link, 20)
    physics.newRevoluteJoint(prev, b, i * 0.5, 20)
    prev = b
  end
end

callbacks = 0
function build(name, withCallback)
  world = physics.newWorld(0, -10)
  scenes[name]()
  if withCallback then
    world:setCallbacks(nil, nil, function(a, b, contact) callbacks = callbacks + 1 end)
  end
end

function run(steps, dt)
  local w = world
  for _ = 1, steps do w:update(dt) end
end

function finish()
  world:destroy()
  world = nil
  collectgarbage()
end
)lua";

// Turns a failed Lua call into a C++ exception, taking the message from the top of the stack; it
// must run before anything else is pushed.
void check(lua_State *L, int status)
{
	if (status != 0)
		throw std::runtime_error(lua_tostring(L, -1));
}

lua_State *newLuaState(bool jit)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	voze::luax_require(L, "voze");
	lua_pop(L, 1);
	check(L, luaL_dostring(L, jit ? "jit.on()" : "jit.off()"));
	// Running this chunk only defines the globals build, run, finish and callbacks; no world
	// exists until build is called. The JIT mode is already set by then.
	check(L, luaL_loadbuffer(L, luaScenes, strlen(luaScenes), "scenes.lua"));
	check(L, lua_pcall(L, 0, 0, 0));
	return L;
}

// Without a scene the function gets no arguments and flag is ignored, which is how finish is
// called.
void callLua(lua_State *L, const char *fn, const char *scene = nullptr, bool flag = false)
{
	lua_getglobal(L, fn);
	int n = 0;
	if (scene != nullptr)
	{
		lua_pushstring(L, scene);
		lua_pushboolean(L, flag);
		n = 2;
	}
	check(L, lua_pcall(L, n, 0, 0));
}

// Needs a state from newLuaState. The lookup of run and its arguments comes before the clock
// starts, and finish, with its full garbage collection, comes after it stops. DT is passed as the
// float widened to a Lua number, so both sides step by the same value.
double runLua(lua_State *L, Scene scene, bool withCallback = false)
{
	callLua(L, "build", sceneNames[scene], withCallback);
	lua_getglobal(L, "run");
	lua_pushinteger(L, STEPS);
	lua_pushnumber(L, DT);
	double start = now();
	check(L, lua_pcall(L, 2, 0, 0));
	double t = now() - start;
	callLua(L, "finish");
	return t;
}

void BM_Bare(benchmark::State &state)
{
	Scene scene = (Scene) state.range(0);
	for (auto _ : state)
		state.SetIterationTime(runBare(scene));
	state.SetLabel(sceneNames[scene]);
}

void BM_Lua(benchmark::State &state)
{
	Scene scene = (Scene) state.range(0);
	bool jit = state.range(1) != 0;
	lua_State *L = newLuaState(jit);
	double lua = 0.0, bare = 0.0;
	for (auto _ : state)
	{
		// Lua and bare runs alternate and the ratio is taken from the two sums, so a slow spell
		// tends to hit both. Only the Lua time is reported as the iteration's time.
		double t = runLua(L, scene);
		lua += t;
		bare += runBare(scene);
		state.SetIterationTime(t);
	}
	lua_close(L);
	state.counters["vs_bare"] = lua / bare;
	std::string label = std::string(sceneNames[scene]) + (jit ? ", JIT on" : ", JIT off");
	state.SetLabel(label);
	voze::bench::printRatio("World:update from Lua vs bare C++ (" + label + ")", lua / bare, "at most 1.10x");
}

void BM_LuaContactCallback(benchmark::State &state)
{
	bool jit = state.range(0) != 0;
	lua_State *L = newLuaState(jit);
	double with = 0.0, without = 0.0;
	lua_Number calls = 0;
	for (auto _ : state)
	{
		// The counter is reset each round because its final value is added to calls below; without
		// this, earlier rounds would be counted again.
		check(L, luaL_dostring(L, "callbacks = 0"));
		double t = runLua(L, CIRCLES, true);
		lua_getglobal(L, "callbacks");
		calls += lua_tonumber(L, -1);
		lua_pop(L, 1);
		with += t;
		without += runLua(L, CIRCLES, false);
		state.SetIterationTime(t);
	}
	lua_close(L);
	state.counters["callbacks"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
	// The extra time is spread over the callbacks made: 0.3 s more for 3,000,000 calls would give
	// 100 ns. It includes the cost of entering Lua as well as the callback's body, and is 0 if no
	// callback ran.
	state.counters["ns_per_callback"] = calls > 0 ? (with - without) / calls * 1e9 : 0.0;
	state.SetLabel(jit ? "preSolve, JIT on" : "preSolve, JIT off");
}

} // anonymous namespace

// UseManualTime makes the library use the values given to SetIterationTime, which leaves scene
// building out of the reported time.
BENCHMARK(BM_Bare)->Arg(PYRAMID)->Arg(CIRCLES)->Arg(JOINTS)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Lua)
	->Args({ PYRAMID, 1 })->Args({ PYRAMID, 0 })
	->Args({ CIRCLES, 1 })->Args({ CIRCLES, 0 })
	->Args({ JOINTS, 1 })->Args({ JOINTS, 0 })
	->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LuaContactCallback)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
