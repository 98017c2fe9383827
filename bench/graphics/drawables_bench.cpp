// Sprite batches, particle systems and primitives, each next to bare C++ and
// GL doing the same work in the same context.
//
// Mesa discards the GPU work (GALLIUM_NOOP=1, set unless given), so the
// times are the CPU cost of each side: voze's Lua call, vertex building and
// GL calls against a loop that fills the same vertices and issues the same
// upload and draw calls directly. Mesa's threaded context is off
// (GALLIUM_THREAD=0): with more than one CPU it frees a replaced buffer's
// storage later on its own thread, so a large upload (4 MB at 50,000
// sprites) would get fresh pages, about a thousand page faults a frame, on
// whichever side the timing of that thread happened to hit; the ratio then
// swung with the number of CPUs the process may use. Every case runs five
// times and the ratios compare medians.
//
//   SpriteBatch/N     clear, add N one-pixel sprites from Lua, draw (JIT on)
//   SpriteBatchNoJIT  the same with the JIT off
//   SpriteBatchBare   fill N sprites' vertices, one buffer upload, one draw
//   SpriteBatchStatic draw an unchanged batch: GL calls per frame as counters
//   ParticleUpdate/N, ParticleDraw/N: ns per particle in the counters
//   Rectangle, Circle32, Line10k and their Bare twins: one shape per call;
//                     the bare shapes compute their vertices per call, the
//                     bare line traces the same rough miter strip per call
//                     (bare_line.h, the tracer the instruction count uses)

#include "../common/voze_state.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/Vertex.h"
#include "../common/ratio_main.h"
#include "bare_line.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

lua_State *L = nullptr;

void run(const char *code)
{
	if (!voze::bench::runLua(L, code))
		exit(1);
}

void callLua(const char *fn, lua_Integer n)
{
	if (!voze::bench::callLua(L, fn, n))
		exit(1);
}

void open()
{
	if (L != nullptr)
		return;
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	setenv("GALLIUM_NOOP", "1", 0);
	setenv("GALLIUM_THREAD", "0", 0);
	L = voze::bench::newVozeState();
	if (L == nullptr)
		exit(1);
	run("w = require('voze.window')\n"
	    "g = require('voze.graphics')\n"
	    "assert(w.setMode(256, 256))\n"
	    "tex = g.newCanvas(1, 1)\n"
	    "batches = {}\n"
	    "function spriteFrame(n)\n"
	    "  local b = batches[n]\n"
	    "  if not b then b = g.newSpriteBatch(tex, n, 'stream'); batches[n] = b end\n"
	    "  b:clear()\n"
	    "  for i = 1, n do b:add(i % 256, (i * 7) % 256) end\n"
	    "  g.draw(b)\n"
	    "end\n"
	    "function staticFrame(n) g.draw(static) end\n"
	    "systems = {}\n"
	    "function particles(n)\n"
	    "  local ps = systems[n]\n"
	    "  if not ps then\n"
	    "    ps = g.newParticleSystem(tex, n)\n"
	    "    ps:setParticleLifetime(1e9)\n"
	    "    ps:setSpeed(10, 20); ps:setSpread(6.28)\n"
	    "    ps:setSizes(1, 2, 1); ps:setColors(255, 0, 0, 255, 0, 0, 255, 255)\n"
	    "    ps:emit(n)\n"
	    "    systems[n] = ps\n"
	    "  end\n"
	    "  return ps\n"
	    "end\n"
	    "function particleUpdate(n) particles(n):update(0.001) end\n"
	    "function particleDraw(n) g.draw(particles(n)) end\n"
	    "function rectangles(n) local r = g.rectangle; for i = 1, n do r('fill', i % 200, 10, 20, 20) end end\n"
	    "function circles(n) local c = g.circle; for i = 1, n do c('fill', 100, i % 200, 20, 32) end end\n"
	    "local pts = {}\n"
	    "for i = 0, 9999 do pts[#pts + 1] = (i * 13) % 256; pts[#pts + 1] = (i * 7) % 256 end\n"
	    "linePoints = pts\n"
	    "function lines(n) g.setLineStyle('rough'); for i = 1, n do g.line(pts) end end\n");
}

// The default shader stays bound; the bare side reuses it and the context.
void BM_SpriteBatch(benchmark::State &state, bool jit)
{
	open();
	run(jit ? "jit.on()" : "jit.off()");
	int n = (int) state.range(0);
	callLua("spriteFrame", n);
	for (auto _ : state)
		callLua("spriteFrame", n);
	run("jit.on()");
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_SpriteBatchBare(benchmark::State &state)
{
	open();
	int n = (int) state.range(0);
	using voze::graphics::Vertex;

	GLuint vbo = 0, ibo = 0;
	glGenBuffers(1, &vbo);
	glGenBuffers(1, &ibo);
	std::vector<uint32_t> indices((size_t) n * 6);
	for (uint32_t i = 0; i < (uint32_t) n; i++)
	{
		uint32_t v = i * 4;
		uint32_t q[6] = { v, v + 1, v + 2, v + 2, v + 1, v + 3 };
		for (int k = 0; k < 6; k++)
			indices[i * 6 + k] = q[k];
	}
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4, indices.data(), GL_STATIC_DRAW);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

	std::vector<Vertex> verts((size_t) n * 4);
	const Vertex corner[4] = { { 0, 0, 0, 0, 255, 255, 255, 255 }, { 0, 1, 0, 1, 255, 255, 255, 255 },
	                           { 1, 0, 1, 0, 255, 255, 255, 255 }, { 1, 1, 1, 1, 255, 255, 255, 255 } };

	auto frame = [&]() {
		for (int i = 1; i <= n; i++)
		{
			// The same per-sprite transform a batch applies.
			voze::graphics::Matrix3 m((float) (i % 256), (float) ((i * 7) % 256), 0, 1, 1, 0, 0, 0, 0);
			Vertex *v = &verts[(size_t) (i - 1) * 4];
			for (int k = 0; k < 4; k++)
				v[k] = corner[k];
			m.transform(v, v, 4);
		}
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, verts.size() * sizeof(Vertex), verts.data(), GL_STREAM_DRAW);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *) 0);
		glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *) 8);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, nullptr);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	};

	frame();
	for (auto _ : state)
		frame();
	state.SetItemsProcessed(state.iterations() * n);
	glDeleteBuffers(1, &vbo);
	glDeleteBuffers(1, &ibo);
}

// Counting wrappers for the calls that upload or draw.
int uploads = 0, draws = 0;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLDRAWELEMENTSPROC realDrawElements = nullptr;
void countBufferData(GLenum t, GLsizeiptr s, const void *d, GLenum u) { uploads++; realBufferData(t, s, d, u); }
void countBufferSubData(GLenum t, GLintptr o, GLsizeiptr s, const void *d) { uploads++; realBufferSubData(t, o, s, d); }
void countDrawElements(GLenum m, GLsizei c, GLenum t, const void *i) { draws++; realDrawElements(m, c, t, i); }

void BM_SpriteBatchStatic(benchmark::State &state)
{
	open();
	run("static = g.newSpriteBatch(tex, 10000, 'static')\n"
	    "for i = 1, 10000 do static:add(i % 256, (i * 7) % 256) end\n"
	    "g.draw(static)\n");

	realBufferData = glad_glBufferData;
	realBufferSubData = glad_glBufferSubData;
	realDrawElements = glad_glDrawElements;
	glad_glBufferData = countBufferData;
	glad_glBufferSubData = countBufferSubData;
	glad_glDrawElements = countDrawElements;
	uploads = draws = 0;

	for (auto _ : state)
		callLua("staticFrame", 0);

	state.counters["draws_per_frame"] = (double) draws / (double) state.iterations();
	state.counters["uploads_per_frame"] = (double) uploads / (double) state.iterations();
	glad_glBufferData = realBufferData;
	glad_glBufferSubData = realBufferSubData;
	glad_glDrawElements = realDrawElements;
}

void BM_Particles(benchmark::State &state, const char *fn)
{
	open();
	int n = (int) state.range(0);
	callLua(fn, n);
	for (auto _ : state)
		callLua(fn, n);
	state.counters["ns_per_particle"] =
		benchmark::Counter((double) state.iterations() * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lua(benchmark::State &state, const char *fn, int perCall)
{
	open();
	run("g.setLineStyle('rough')");
	callLua(fn, perCall);
	for (auto _ : state)
		callLua(fn, perCall);
	state.SetItemsProcessed(state.iterations() * perCall);
}

// The same vertices through client arrays and one draw call each.
void BM_Bare(benchmark::State &state, int shape, int perCall)
{
	open();
	std::vector<float> v;
	GLenum mode = GL_TRIANGLE_FAN;
	if (shape == 0)
		v = { 0, 0, 0, 20, 20, 20, 20, 0 };
	else if (shape == 1)
	{
		for (int k = 0; k < 32; k++)
		{
			float phi = (float) k * 6.2831853f / 32;
			v.push_back(100 + 20 * std::cos(phi));
			v.push_back(100 + 20 * std::sin(phi));
		}
	}
	std::vector<voze::bench::Point> linePoints, strip;
	if (shape == 2)
		for (int i = 0; i < 10000; i++)
			linePoints.push_back({ (float) ((i * 13) % 256), (float) ((i * 7) % 256) });
	glEnableVertexAttribArray(0);
	// A shape's vertices come from its parameters on every call, as the
	// Lua side draws at changing positions: the corners of the rectangle,
	// the circle's points by rotating the step (one sine and cosine a call).
	auto shapeVertices = [&](int i) {
		if (shape == 0)
		{
			float x = (float) (i % 200), y = 10, w = 20, h = 20;
			float r[8] = { x, y, x, y + h, x + w, y + h, x + w, y };
			std::copy(r, r + 8, v.begin());
		}
		else if (shape == 1)
		{
			float step = 6.2831853f / 32, c = std::cos(step), s = std::sin(step);
			float dx = 20, dy = 0, cy = (float) (i % 200);
			for (int k = 0; k < 32; k++)
			{
				v[2 * k] = 100 + dx;
				v[2 * k + 1] = cy + dy;
				float t = dx * c - dy * s;
				dy = dx * s + dy * c;
				dx = t;
			}
		}
	};
	auto frame = [&]() {
		for (int i = 0; i < perCall; i++)
		{
			// The line traces its joints and draws itself every call, as
			// graphics.line must.
			if (shape == 2)
			{
				voze::bench::bareLine(linePoints, 0.5f, strip);
				continue;
			}
			shapeVertices(i);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, v.data());
			glDrawArrays(mode, 0, (GLsizei) (v.size() / 2));
		}
	};
	frame();
	for (auto _ : state)
		frame();
	state.SetItemsProcessed(state.iterations() * perCall);
}

} // anonymous namespace

BENCHMARK_CAPTURE(BM_SpriteBatch, jit, true)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpriteBatch, nojit, false)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteBatchBare)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteBatchStatic);
BENCHMARK_CAPTURE(BM_Particles, update, "particleUpdate")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Particles, draw, "particleDraw")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, rectangle, "rectangles", 1000);
BENCHMARK_CAPTURE(BM_Bare, rectangle, 0, 1000);
BENCHMARK_CAPTURE(BM_Lua, circle32, "circles", 1000);
BENCHMARK_CAPTURE(BM_Bare, circle32, 1, 1000);
BENCHMARK_CAPTURE(BM_Lua, line10k, "lines", 1);
BENCHMARK_CAPTURE(BM_Bare, line10k, 2, 1);

namespace
{

// Medians of CPU time per iteration (the shared reporter), and the counters
// of the static batch's median run.
class DrawablesReporter : public voze::bench::MedianReporter
{
public:
	std::map<std::string, std::map<std::string, double>> counters;

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &r : runs)
		{
			bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			if (median || r.run_type == Run::RT_Iteration)
				for (const auto &c : r.counters)
					counters[r.run_name.str()][c.first] = c.second.value;
		}
		MedianReporter::ReportRuns(runs);
	}

	void ratio(const std::string &what, const std::string &a, const std::string &b, const char *goal)
	{
		cost(what + ", CPU time voze/bare", a, b, goal);
	}
};

} // anonymous namespace

int main(int argc, char **argv)
{
	DrawablesReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);

	printf("\nCPU time against bare C++ and GL doing the same work:\n");
	for (const char *n : { "10000", "50000", "100000" })
	{
		std::string bare = std::string("BM_SpriteBatchBare/") + n;
		reporter.ratio(std::string("SpriteBatch ") + n + " sprites, JIT on", std::string("BM_SpriteBatch/jit/") + n, bare, "<= 1.30");
		reporter.ratio(std::string("SpriteBatch ") + n + " sprites, JIT off", std::string("BM_SpriteBatch/nojit/") + n, bare, "none");
	}
	reporter.ratio("rectangle(\"fill\")", "BM_Lua/rectangle", "BM_Bare/rectangle", "<= 1.50");
	reporter.ratio("circle(\"fill\", r, 32)", "BM_Lua/circle32", "BM_Bare/circle32", "<= 1.50");
	reporter.ratio("line of 10,000 points", "BM_Lua/line10k", "BM_Bare/line10k", "<= 1.50");
	auto &st = reporter.counters["BM_SpriteBatchStatic"];
	if (!st.empty())
		printf("static SpriteBatch per frame: %.0f draw calls (goal 1), %.0f uploads (goal 0)\n", st["draws_per_frame"],
		       st["uploads_per_frame"]);
	return 0;
}
