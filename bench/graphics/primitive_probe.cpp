// Instructions per primitive for the immediate shapes and for SpriteBatch,
// voze against a bare C++ program doing the same work with the same GL
// calls. Run through bench/graphics_primitives.sh, which counts instructions
// with callgrind while Mesa discards the GPU work (GALLIUM_NOOP=1).
//
//   primitive_probe voze <shape> N   N primitives through Lua, instrumented
//   primitive_probe bare <shape> N   the same N primitives in plain C++ and GL
//   primitive_probe check line 1     fails unless both sides build the same line
//
// Both sides run in the window and with the default shader voze set up, so
// the driver does the same work for both. What each shape is, per primitive:
//
//   rectangle  voze: graphics.rectangle("fill", x, 10, 20, 20) from a Lua loop.
//              bare: the four corners from x, y, w, h, one attribute pointer,
//              one glDrawArrays(GL_TRIANGLE_FAN).
//   circle     voze: graphics.circle("fill", 100, y, 20, 32) from a Lua loop.
//              bare: the 32 points from the centre, radius and count (the
//              step's sine and cosine once, then a rotation per point), one
//              attribute pointer, one fan draw.
//   line       voze: graphics.line(points) of 10,000 points, rough, miter.
//              bare: the same points in a C++ array; per point, the joint
//              of the segments meeting there as a rough miter line has it
//              (the miter offset, or the incoming normal on a straight
//              joint, four vertices on a reversal, repeated points keeping
//              the direction), two strip vertices, then one attribute
//              pointer and one strip draw. voze reads the points from its
//              Lua table.
//   sprite     voze: one frame of a "stream" SpriteBatch of N one-pixel
//              sprites: clear, N adds from Lua, draw.
//              bare: per sprite, the batch's transform (x, y) applied to the
//              four corners; one upload of the N sprites, one indexed draw.
//              N is the sprite count of the measured frame.

#include "../common/voze_state.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/Vertex.h"
#include "bare_line.h"
#include "modules/graphics/opengl/Polyline.h"

#include <glad/gl.h>
#include <valgrind/callgrind.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

void call(const char *fn, int n)
{
	if (!voze::bench::callLua(L, fn, n))
		exit(1);
}

void openVoze()
{
	L = voze::bench::newVozeState();
	if (L == nullptr)
		exit(1);
	run("local w = require('voze.window')\n"
	    "g = require('voze.graphics')\n"
	    "assert(w.setMode(256, 256))\n"
	    "g.setLineStyle('rough')\n"
	    "tex = g.newCanvas(1, 1)\n"
	    "function rectangle(n) local r = g.rectangle; for i = 1, n do r('fill', i % 200, 10, 20, 20) end end\n"
	    "function circle(n) local c = g.circle; for i = 1, n do c('fill', 100, i % 200, 20, 32) end end\n"
	    "local pts = {}\n"
	    "for i = 0, 9999 do pts[#pts + 1] = (i * 13) % 256; pts[#pts + 1] = (i * 7) % 256 end\n"
	    "function line(n) local l = g.line; for i = 1, n do l(pts) end end\n"
	    "function sprite(n)\n"
	    "  if not batch then batch = g.newSpriteBatch(tex, n, 'stream') end\n"
	    "  batch:clear()\n"
	    "  for i = 1, n do batch:add(i % 256, (i * 7) % 256) end\n"
	    "  g.draw(batch)\n"
	    "end\n");
}

void bareRectangle(float x, float y, float w, float h)
{
	float v[8] = { x, y, x, y + h, x + w, y + h, x + w, y };
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, v);
	glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void bareCircle(float x, float y, float r, int n)
{
	voze::bench::Point v[64];
	float step = 6.28318530718f / (float) n;
	float c = std::cos(step), s = std::sin(step);
	float dx = r, dy = 0;
	for (int i = 0; i < n; i++)
	{
		v[i] = { x + dx, y + dy };
		float t = dx * c - dy * s;
		dy = dx * s + dy * c;
		dx = t;
	}
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, v);
	glDrawArrays(GL_TRIANGLE_FAN, 0, n);
}

std::vector<voze::bench::Point> linePoints()
{
	std::vector<voze::bench::Point> pts;
	for (int i = 0; i < 10000; i++)
		pts.push_back({ (float) ((i * 13) % 256), (float) ((i * 7) % 256) });
	return pts;
}

// The two sides of the line must build the same strip, or the count
// compares different work.
int checkLine()
{
	std::vector<voze::bench::Point> pts = linePoints(), strip;
	size_t n = voze::bench::bareLine(pts, 0.5f, strip);
	voze::graphics::opengl::MiterJoinPolyline line;
	line.render(&pts[0].x, pts.size() * 2, 0, 0.5f, 1.0f, false);
	if (line.getVertexCount() != n)
	{
		fprintf(stderr, "line: voze has %zu vertices, bare %zu\n", line.getVertexCount(), n);
		return 1;
	}
	for (size_t i = 0; i < n; i++)
	{
		const voze::graphics::Vector &v = line.getVertices()[i];
		if (std::fabs(v.x - strip[i].x) > 1e-3f || std::fabs(v.y - strip[i].y) > 1e-3f)
		{
			fprintf(stderr, "line: vertex %zu is (%g, %g) in voze, (%g, %g) bare\n", i, v.x, v.y, strip[i].x, strip[i].y);
			return 1;
		}
	}
	printf("line: both sides build the same %zu-vertex strip\n", n);
	return 0;
}

struct BareSprites
{
	using Vertex = voze::graphics::Vertex;

	GLuint vbo = 0, ibo = 0;
	std::vector<Vertex> verts;
	int count;
	GLenum indexType = GL_UNSIGNED_INT;

	explicit BareSprites(int n) : verts((size_t) n * 4), count(n)
	{
		glGenBuffers(1, &vbo);
		glGenBuffers(1, &ibo);
		// 16-bit indices while they reach every vertex, as a batch does.
		std::vector<uint32_t> indices((size_t) n * 6);
		for (uint32_t i = 0; i < (uint32_t) n; i++)
		{
			uint32_t v = i * 4, q[6] = { v, v + 1, v + 2, v + 2, v + 1, v + 3 };
			for (int k = 0; k < 6; k++)
				indices[(size_t) i * 6 + k] = q[k];
		}
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		if (4 * (size_t) n <= 65535)
		{
			std::vector<uint16_t> shorts(indices.begin(), indices.end());
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, shorts.size() * 2, shorts.data(), GL_STATIC_DRAW);
			indexType = GL_UNSIGNED_SHORT;
		}
		else
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4, indices.data(), GL_STATIC_DRAW);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glEnableVertexAttribArray(1);
	}

	void frame()
	{
		const Vertex corner[4] = { { 0, 0, 0, 0, 255, 255, 255, 255 }, { 0, 1, 0, 1, 255, 255, 255, 255 },
		                           { 1, 0, 1, 0, 255, 255, 255, 255 }, { 1, 1, 1, 1, 255, 255, 255, 255 } };
		for (int i = 1; i <= count; i++)
		{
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
		glDrawElements(GL_TRIANGLES, count * 6, indexType, nullptr);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	}
};

int runBare(const std::string &shape, int n)
{
	glEnableVertexAttribArray(0);
	if (shape == "rectangle")
	{
		auto loop = [](int count) {
			for (int i = 1; i <= count; i++)
				bareRectangle((float) (i % 200), 10, 20, 20);
		};
		loop(16);
		CALLGRIND_START_INSTRUMENTATION;
		loop(n);
		CALLGRIND_STOP_INSTRUMENTATION;
	}
	else if (shape == "circle")
	{
		auto loop = [](int count) {
			for (int i = 1; i <= count; i++)
				bareCircle(100, (float) (i % 200), 20, 32);
		};
		loop(16);
		CALLGRIND_START_INSTRUMENTATION;
		loop(n);
		CALLGRIND_STOP_INSTRUMENTATION;
	}
	else if (shape == "line")
	{
		std::vector<voze::bench::Point> pts = linePoints();
		std::vector<voze::bench::Point> strip;
		voze::bench::bareLine(pts, 0.5f, strip);
		CALLGRIND_START_INSTRUMENTATION;
		for (int i = 0; i < n; i++)
			voze::bench::bareLine(pts, 0.5f, strip);
		CALLGRIND_STOP_INSTRUMENTATION;
	}
	else if (shape == "sprite")
	{
		BareSprites sprites(n);
		sprites.frame();
		CALLGRIND_START_INSTRUMENTATION;
		sprites.frame();
		CALLGRIND_STOP_INSTRUMENTATION;
	}
	else
		return 2;
	return 0;
}

int runVoze(const std::string &shape, int n)
{
	if (shape != "rectangle" && shape != "circle" && shape != "line" && shape != "sprite")
		return 2;
	// Warm: shaders, caches, the interpreter's traces; a sprite frame must
	// be the measured size so the batch exists.
	call(shape.c_str(), shape == "sprite" ? n : 16);
	CALLGRIND_START_INSTRUMENTATION;
	call(shape.c_str(), n);
	CALLGRIND_STOP_INSTRUMENTATION;
	return 0;
}

} // anonymous namespace

int main(int argc, char **argv)
{
	if (argc < 4)
	{
		fprintf(stderr, "usage: %s voze|bare|check rectangle|circle|line|sprite N\n", argv[0]);
		return 2;
	}
	std::string side = argv[1], shape = argv[2];
	int n = atoi(argv[3]);
	if (n < 1)
		return 2;

	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	openVoze();
	int rc;
	if (side == "check")
		rc = shape == "line" ? checkLine() : 2;
	else
		rc = side == "bare" ? runBare(shape, n) : runVoze(shape, n);
	lua_close(L);
	return rc;
}
