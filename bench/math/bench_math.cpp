// voze.math next to the bare work it wraps.
//
// Compression: voze.math.compress and decompress called from Lua on the same
// 16 MB input next to the bare liblz4 and zlib calls with the same settings
// (LZ4 default fast mode with a 4-byte size header; deflate at the default
// level; LZ4's bounds-checked decoder and inflate into a buffer of the known
// size). voze.math.compress takes a Lua string and returns a CompressedData;
// the bare side compresses the same bytes into a buffer. decompress returns a
// Lua string, so the bare side also hands its result to a Lua state as a
// string (the copy any Lua caller of the library pays). Goal: at least 0.95x
// the bare throughput.
//
// Random numbers and noise: calls per second from a Lua loop, JIT on and off,
// next to Lua's own math.random in the same loop and a bare C loop over the
// same generator (RandomGenerator::random, noise2). Reported for information.

#include "modules/math/Math.h"
#include "modules/math/RandomGenerator.h"
#include "voze/voze.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace voze;

namespace
{

const size_t INPUT_SIZE = 16 * 1024 * 1024;

// Text-like data: words from a small vocabulary with numbers, compressing
// about 3:1 with deflate, like save files and network state.
const std::string &input()
{
	static std::string data;
	if (data.empty())
	{
		static const char *words[] = { "player", "score", "level", "enemy", "x", "y", "health", "item", "door", "key", "true", "false" };
		math::RandomGenerator rng;
		char buf[64];
		while (data.size() < INPUT_SIZE)
		{
			int n = snprintf(buf, sizeof(buf), "%s=%d,", words[rng.rand() % 12], (int) (rng.rand() % 1000));
			data.append(buf, n);
		}
		data.resize(INPUT_SIZE);
	}
	return data;
}

lua_State *newState(bool jit)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	luaL_dostring(L, "require('voze') require('voze.math')");
	luaL_dostring(L, jit ? "jit.on()" : "jit.off()");
	return L;
}

int compileLua(lua_State *L, const char *code)
{
	if (luaL_dostring(L, code) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		abort();
	}
	return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Compression ----------------------------------------------------------------

void Compress_Voze(benchmark::State &state, const char *format)
{
	lua_State *L = newState(true);
	lua_pushlstring(L, input().data(), input().size());
	lua_setglobal(L, "input");
	int fn = compileLua(L, (std::string("return function() return voze.math.compress(input, '") + format + "') end").c_str());
	for (auto _ : state)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
		lua_call(L, 0, 1);
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT, 0); // free the CompressedData each round
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) INPUT_SIZE);
	lua_close(L);
}

void Decompress_Voze(benchmark::State &state, const char *format)
{
	lua_State *L = newState(true);
	lua_pushlstring(L, input().data(), input().size());
	lua_setglobal(L, "input");
	int fn = compileLua(L, (std::string("local c = voze.math.compress(input, '") + format +
	                        "') input = nil return function() return voze.math.decompress(c) end").c_str());
	for (auto _ : state)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
		lua_call(L, 0, 1);
		if (lua_objlen(L, -1) != INPUT_SIZE)
			state.SkipWithError("wrong size");
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT, 0);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) INPUT_SIZE);
	lua_close(L);
}

void Compress_Bare(benchmark::State &state, const char *format)
{
	const std::string &in = input();
	bool lz4 = strcmp(format, "lz4") == 0;
	for (auto _ : state)
	{
		if (lz4)
		{
			int bound = LZ4_compressBound((int) in.size());
			char *out = (char *) malloc(bound + 4);
			uint32_t size = (uint32_t) in.size();
			memcpy(out, &size, 4);
			int n = LZ4_compress_default(in.data(), out + 4, (int) in.size(), bound);
			benchmark::DoNotOptimize(n);
			free(out);
		}
		else
		{
			uLongf bound = compressBound((uLong) in.size());
			Bytef *out = (Bytef *) malloc(bound);
			compress2(out, &bound, (const Bytef *) in.data(), (uLong) in.size(), Z_DEFAULT_COMPRESSION);
			benchmark::DoNotOptimize(out);
			free(out);
		}
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) INPUT_SIZE);
}

void Decompress_Bare(benchmark::State &state, const char *format)
{
	lua_State *L = luaL_newstate();
	const std::string &in = input();
	bool lz4 = strcmp(format, "lz4") == 0;
	std::vector<char> packed;
	if (lz4)
	{
		packed.resize(LZ4_compressBound((int) in.size()));
		packed.resize(LZ4_compress_default(in.data(), packed.data(), (int) in.size(), (int) packed.size()));
	}
	else
	{
		uLongf bound = compressBound((uLong) in.size());
		packed.resize(bound);
		compress2((Bytef *) packed.data(), &bound, (const Bytef *) in.data(), (uLong) in.size(), Z_DEFAULT_COMPRESSION);
		packed.resize(bound);
	}
	for (auto _ : state)
	{
		char *out = (char *) malloc(in.size());
		if (lz4)
		{
			int n = LZ4_decompress_safe(packed.data(), out, (int) packed.size(), (int) in.size());
			if (n != (int) in.size())
				state.SkipWithError("lz4 failed");
		}
		else
		{
			uLongf n = (uLongf) in.size();
			if (uncompress((Bytef *) out, &n, (const Bytef *) packed.data(), (uLong) packed.size()) != Z_OK)
				state.SkipWithError("zlib failed");
		}
		lua_pushlstring(L, out, in.size());
		free(out);
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT, 0);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) INPUT_SIZE);
	lua_close(L);
}

BENCHMARK_CAPTURE(Compress_Bare, lz4, "lz4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress_Voze, lz4, "lz4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress_Bare, lz4, "lz4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress_Voze, lz4, "lz4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress_Bare, zlib, "zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress_Voze, zlib, "zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress_Bare, zlib, "zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress_Voze, zlib, "zlib")->Unit(benchmark::kMillisecond);

// Random numbers and noise -------------------------------------------------------

const int CALLS = 1000000;

void LuaLoop(benchmark::State &state, bool jit, const char *expr)
{
	lua_State *L = newState(jit);
	std::string code = std::string("local m = voze.math local r = m.newRandomGenerator(1) local random = math.random "
	                               "return function(n) local s = 0 for i = 1, n do s = s + ") +
	                   expr + " end return s end";
	int fn = compileLua(L, code.c_str());
	for (auto _ : state)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
		lua_pushinteger(L, CALLS);
		lua_call(L, 1, 1);
		benchmark::DoNotOptimize(lua_tonumber(L, -1));
		lua_pop(L, 1);
	}
	state.SetItemsProcessed((int64_t) state.iterations() * CALLS);
	state.SetLabel(jit ? "jit on" : "jit off");
	lua_close(L);
}

void BareRandom(benchmark::State &state)
{
	math::RandomGenerator rng;
	for (auto _ : state)
	{
		double s = 0;
		for (int i = 0; i < CALLS; i++)
			s += rng.random();
		benchmark::DoNotOptimize(s);
	}
	state.SetItemsProcessed((int64_t) state.iterations() * CALLS);
}

void BareNoise(benchmark::State &state)
{
	for (auto _ : state)
	{
		float s = 0;
		for (int i = 0; i < CALLS; i++)
			s += math::noise2(i * 0.01f, 0.5f);
		benchmark::DoNotOptimize(s);
	}
	state.SetItemsProcessed((int64_t) state.iterations() * CALLS);
}

BENCHMARK(BareRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, voze_random_jit, true, "m.random()")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, voze_random_nojit, false, "m.random()")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, generator_random_jit, true, "r:random()")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, generator_random_nojit, false, "r:random()")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, lua_math_random_jit, true, "random()")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, lua_math_random_nojit, false, "random()")->Unit(benchmark::kMillisecond);
BENCHMARK(BareNoise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, noise2_jit, true, "m.noise(i * 0.01, 0.5)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaLoop, noise2_nojit, false, "m.noise(i * 0.01, 0.5)")->Unit(benchmark::kMillisecond);

// Triangulation of a 100,000-point convex polygon (a circle of radius 400):
// voze.math.triangulate from Lua (the ear clipping plus the table of
// triangles it returns) against the engine's ear clipping called from C++
// on the same points. Points on a circle in float make about half of them
// reflex through rounding, which is what the search for reflex vertices
// inside an ear must handle fast.
const int TRI_POINTS = 100000;

std::vector<math::Vector> circlePoints()
{
	std::vector<math::Vector> p;
	for (int i = 0; i < TRI_POINTS; i++)
	{
		double a = 2 * 3.14159265358979323846 * i / TRI_POINTS;
		p.push_back(math::Vector((float) (500 + 400 * std::cos(a)), (float) (500 + 400 * std::sin(a))));
	}
	return p;
}

void Triangulate_Bare(benchmark::State &state)
{
	std::vector<math::Vector> p = circlePoints();
	for (auto _ : state)
		benchmark::DoNotOptimize(math::triangulate(p).size());
}

void Triangulate_Voze(benchmark::State &state)
{
	lua_State *L = newState(true);
	int fn = compileLua(L, "local n = 100000 local pts = {} for i = 0, n - 1 do local a = i / n * 2 * math.pi "
	                       "pts[#pts + 1] = 500 + 400 * math.cos(a) pts[#pts + 1] = 500 + 400 * math.sin(a) end "
	                       "return function() return #voze.math.triangulate(pts) end");
	lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
	for (auto _ : state)
	{
		lua_pushvalue(L, -1);
		lua_call(L, 0, 1);
		benchmark::DoNotOptimize(lua_tonumber(L, -1));
		lua_pop(L, 1);
	}
	lua_close(L);
}

BENCHMARK(Triangulate_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Triangulate_Voze)->Unit(benchmark::kMillisecond)->Iterations(3);

// The voze/bare throughput ratios next to their goals, after the usual table.
class RatioReporter : public bench::MedianReporter
{
public:
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const char *op : { "Compress", "Decompress" })
			for (const char *format : { "lz4", "zlib" })
			{
				throughput(std::string(op) + " " + format + ", voze.math vs bare library", std::string(op) + "_Voze/" + format,
				           std::string(op) + "_Bare/" + format, "at least 0.95x");
			}
		cost("triangulate 100,000-point circle, voze.math from Lua vs engine C++", "Triangulate_Voze/iterations:3",
		     "Triangulate_Bare/iterations:3", "at most 3x; under 1 s in all");
		printf("triangulate 100,000-point circle: voze.math %.3f s\n", perIteration("Triangulate_Voze/iterations:3"));
		double bareRandom = perIteration("BareRandom"), bareNoise = perIteration("BareNoise");
		auto rate = [](double perIteration) { return perIteration > 0 ? CALLS / perIteration / 1e6 : 0.0; };
		for (std::string jit : { "jit", "nojit" })
		{
			printf("random() %-5s: voze.math.random %.1f M/s, RandomGenerator:random %.1f M/s, Lua math.random %.1f M/s, bare C %.1f M/s\n",
			       jit.c_str(), rate(perIteration("LuaLoop/voze_random_" + jit)), rate(perIteration("LuaLoop/generator_random_" + jit)),
			       rate(perIteration("LuaLoop/lua_math_random_" + jit)), rate(bareRandom));
			printf("noise()  %-5s: voze.math.noise %.1f M/s, bare C %.1f M/s\n", jit.c_str(), rate(perIteration("LuaLoop/noise2_" + jit)),
			       rate(bareNoise));
		}
	}
};

} // anonymous namespace

int main(int argc, char **argv)
{
	RatioReporter reporter;
	return bench::runWithReporter(argc, argv, reporter);
}
