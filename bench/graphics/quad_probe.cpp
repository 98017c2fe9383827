// What a Quad made and dropped costs, next to a plain Lua table holding the
// same six numbers. Run through bench/graphics_quads.sh.
//
//   quad_probe quads N    N voze.graphics.newQuad(...) dropped at once, then
//                         a full collection: instrumented for callgrind
//   quad_probe tables N   the same with {x, y, w, h, sw, sh} tables
//   quad_probe bare N     the same with a bare lua_CFunction doing a Quad's
//                         work with the plain C API: six checked numbers, a
//                         heap block of a Quad's size (operator new) filled
//                         with its fields, a userdata pointing at it with a
//                         metatable (kept as an upvalue) whose __gc deletes it
//   quad_probe frames     frames of 10,000 Quads made and dropped (and of
//                         10,000 tables), timed in CPU time: the frame's work
//                         includes whatever collection the allocations cause,
//                         as in a game; p50 and p99 of each side are printed

#include "../common/voze_state.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

struct BareQuad
{
	double x, y, w, h, sw, sh;
	float vertices[4][5];
	void *vtable;
	int count;
};

int bareQuadGC(lua_State *L)
{
	BareQuad **p = (BareQuad **) lua_touserdata(L, 1);
	delete *p;
	*p = nullptr;
	return 0;
}

int bareNewQuad(lua_State *L)
{
	BareQuad *q = new BareQuad();
	q->x = luaL_checknumber(L, 1);
	q->y = luaL_checknumber(L, 2);
	q->w = luaL_checknumber(L, 3);
	q->h = luaL_checknumber(L, 4);
	q->sw = luaL_checknumber(L, 5);
	q->sh = luaL_checknumber(L, 6);
	q->count = 1;
	BareQuad **p = (BareQuad **) lua_newuserdata(L, sizeof(BareQuad *) * 3);
	*p = q;
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_setmetatable(L, -2);
	return 1;
}

lua_State *openVoze(bool jit)
{
	lua_State *L = voze::bench::newVozeState();
	if (L == nullptr)
		exit(1);
	lua_newtable(L);
	lua_pushcfunction(L, bareQuadGC);
	lua_setfield(L, -2, "__gc");
	lua_pushcclosure(L, bareNewQuad, 1);
	lua_setglobal(L, "bareNewQuad");
	const char *setup =
		"local w = require('voze.window')\n"
		"local g = require('voze.graphics')\n"
		"assert(w.setMode(64, 64))\n"
		"local newQuad = g.newQuad\n"
		"function quads(n)\n"
		"  local q\n"
		"  for i = 1, n do q = newQuad(i % 32, 0, 16, 16, 64, 64) end\n"
		"  return q\n"
		"end\n"
		"function bare(n)\n"
		"  local q\n"
		"  for i = 1, n do q = bareNewQuad(i % 32, 0, 16, 16, 64, 64) end\n"
		"  return q\n"
		"end\n"
		"function tables(n)\n"
		"  local q\n"
		"  for i = 1, n do q = { i % 32, 0, 16, 16, 64, 64 } end\n"
		"  return q\n"
		"end\n";
	if (!voze::bench::runLua(L, setup) || !voze::bench::runLua(L, jit ? "jit.on()" : "jit.off()"))
		exit(1);
	return L;
}

void call(lua_State *L, const char *fn, int n)
{
	if (!voze::bench::callLua(L, fn, n))
		exit(1);
}

int instrumented(const char *fn, int n)
{
	lua_State *L = openVoze(true);
	call(L, fn, 1000); // warm: the loop, the allocator's free lists
	lua_gc(L, LUA_GCCOLLECT, 0);
	CALLGRIND_START_INSTRUMENTATION;
	call(L, fn, n);
	lua_gc(L, LUA_GCCOLLECT, 0);
	CALLGRIND_STOP_INSTRUMENTATION;
	lua_close(L);
	return 0;
}

double cpuSeconds()
{
	timespec ts {};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

struct Percentiles
{
	double p50, p99;
};

Percentiles frames(lua_State *L, const char *fn, int perFrame, int count)
{
	for (int i = 0; i < 30; i++)
		call(L, fn, perFrame); // warm, and let the collector reach its pace
	std::vector<double> ms;
	for (int i = 0; i < count; i++)
	{
		double start = cpuSeconds();
		call(L, fn, perFrame);
		ms.push_back((cpuSeconds() - start) * 1e3);
	}
	std::sort(ms.begin(), ms.end());
	return { ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)] };
}

int runFrames()
{
	const int PER_FRAME = 10000, FRAMES = 600;
	for (int jit = 1; jit >= 0; jit--)
	{
		lua_State *L = openVoze(jit != 0);
		// Alternated, so both sides see the same machine load.
		Percentiles q = frames(L, "quads", PER_FRAME, FRAMES / 2);
		Percentiles t = frames(L, "tables", PER_FRAME, FRAMES / 2);
		Percentiles q2 = frames(L, "quads", PER_FRAME, FRAMES / 2);
		Percentiles t2 = frames(L, "tables", PER_FRAME, FRAMES / 2);
		q = { (q.p50 + q2.p50) / 2, (q.p99 + q2.p99) / 2 };
		t = { (t.p50 + t2.p50) / 2, (t.p99 + t2.p99) / 2 };
		const char *mode = jit ? "jit on" : "jit off";
		printf("frames of %d made and dropped, %s: Quads p50 %.2f ms, p99 %.2f ms; tables p50 %.2f ms, p99 %.2f ms\n",
		       PER_FRAME, mode, q.p50, q.p99, t.p50, t.p99);
		printf("ratio: p99 frame work of 10,000 Quads made and dropped, %s, against 2 ms = %.2fx (goal: <= 1.00)\n",
		       mode, q.p99 / 2.0);
		printf("ratio: p50 frame work of 10,000 Quads against 10,000 plain tables, %s = %.2fx (goal: none, for the record)\n",
		       mode, q.p50 / t.p50);
		lua_close(L);
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc >= 3 && (strcmp(argv[1], "quads") == 0 || strcmp(argv[1], "tables") == 0 || strcmp(argv[1], "bare") == 0))
		return instrumented(argv[1], atoi(argv[2]));
	if (argc >= 2 && strcmp(argv[1], "frames") == 0)
		return runFrames();
	fprintf(stderr, "usage: quad_probe quads N | tables N | bare N | frames\n");
	return 2;
}
