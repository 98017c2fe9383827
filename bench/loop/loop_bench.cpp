// The main loop's fixed cost: one frame without the sleep (pump, poll, timer
// step, update call) as the boot script runs it, next to a bare SDL loop
// doing the same pump and step in C++; and dispatching queued events to Lua
// callbacks. Items are frames (or events), so the rates compare directly.

#include "voze/voze.h"
#include "modules/event/Event.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include "../common/ratio_main.h"

#include <time.h>

namespace
{

const int FRAMES_PER_ITERATION = 1000;

double now()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec / 1.0e9;
}

// What a game's frame needs from C++ at the least: drain SDL's queue, measure
// the frame, call the update.
__attribute__((noinline)) void update(double dt)
{
	benchmark::DoNotOptimize(dt);
}

void BM_Frame_BareSDL(benchmark::State &state)
{
	SDL_InitSubSystem(SDL_INIT_EVENTS);
	double prev = now();
	for (auto _ : state)
	{
		for (int i = 0; i < FRAMES_PER_ITERATION; i++)
		{
			// SDL_PollEvent pumps, as the event module's pump does.
			SDL_Event e;
			while (SDL_PollEvent(&e))
				benchmark::DoNotOptimize(e);
			double t = now();
			double dt = t - prev;
			prev = t;
			update(dt);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES_PER_ITERATION);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
BENCHMARK(BM_Frame_BareSDL)->Unit(benchmark::kMicrosecond);

// The body of voze.run's loop without the sleep and the graphics part, with
// the modules and handlers the boot script sets up.
const char *const loopScript = R"lua(
require("voze.timer")
require("voze.event")
local handlers = setmetatable({
  custom = function(a, b) if voze.custom then return voze.custom(a, b) end end,
}, { __index = function(_, name) error("Unknown event: " .. name) end })
voze.handlers = handlers
local count = 0
function voze.update(dt) end
function voze.custom(a, b) count = count + 1 end
function runFrames(n)
  local dt = 0
  for i = 1, n do
    voze.event.pump()
    for name, a, b, c, d, e, f in voze.event.poll() do
      if name == "quit" then
        if not voze.quit or not voze.quit() then return a end
      end
      voze.handlers[name](a, b, c, d, e, f)
    end
    voze.timer.step()
    dt = voze.timer.getDelta()
    if voze.update then voze.update(dt) end
  end
end
function getCount() return count end
)lua";

lua_State *newLoopState()
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	voze::luax_require(L, "voze");
	lua_pop(L, 1);
	if (luaL_dostring(L, loopScript) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return nullptr;
	}
	return L;
}

void runFrames(lua_State *L, int n)
{
	lua_getglobal(L, "runFrames");
	lua_pushinteger(L, n);
	if (lua_pcall(L, 1, 0, 0) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, 1);
	}
}

void BM_Frame_Voze(benchmark::State &state)
{
	lua_State *L = newLoopState();
	if (L == nullptr)
	{
		state.SkipWithError("could not set up the loop");
		return;
	}
	for (auto _ : state)
		runFrames(L, FRAMES_PER_ITERATION);
	state.SetItemsProcessed(state.iterations() * FRAMES_PER_ITERATION);
	lua_close(L);
}
BENCHMARK(BM_Frame_Voze)->Unit(benchmark::kMicrosecond);

// 1,000 queued events a frame, each dispatched through voze.handlers to the
// game's callback.
void BM_Dispatch1000Events(benchmark::State &state)
{
	lua_State *L = newLoopState();
	if (L == nullptr)
	{
		state.SkipWithError("could not set up the loop");
		return;
	}
	voze::event::Event *ev = voze::Module::getInstance<voze::event::Event>(voze::Module::M_EVENT);
	std::vector<voze::Variant> args = { voze::Variant(1.0), voze::Variant("touch", 5) };
	for (auto _ : state)
	{
		state.PauseTiming();
		for (int i = 0; i < 1000; i++)
		{
			voze::event::Message *m = new voze::event::Message("custom", args);
			ev->push(m);
			m->release();
		}
		state.ResumeTiming();
		runFrames(L, 1);
	}
	state.SetItemsProcessed(state.iterations() * 1000);
	lua_close(L);
}
BENCHMARK(BM_Dispatch1000Events)->Unit(benchmark::kMicrosecond);

} // anonymous namespace

int main(int argc, char **argv)
{
	voze::bench::MedianReporter r;
	voze::bench::runWithReporter(argc, argv, r, 7);
	r.cost("empty frame (pump, poll, step, update) vs bare SDL loop", "BM_Frame_Voze", "BM_Frame_BareSDL",
	       "at most 1.5x");
	return 0;
}
