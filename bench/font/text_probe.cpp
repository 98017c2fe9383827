// What drawing a 100-character line costs: voze.graphics.print (layout of
// cached glyphs and a draw from client memory) and Text:draw (a draw from a
// GPU buffer), each against a bare program issuing the same GL calls for the
// same quads: a transform uniform, three attribute pointers and one indexed
// draw of the atlas texture (client vertices and indices for print; a vertex
// and an index buffer for Text). Both sides draw one quad per character with
// pixels (83 of the 100: spaces have none). Run through bench/font_draw.sh,
// which counts instructions with callgrind while Mesa discards the GL work.
//
// What each side does per call:
// - print: voze reads the string and the transform from Lua, finds the kept
//   layout of that text and draws it; the bare side draws quads it laid out
//   once (the same line again needs no new layout).
// - print-varied: 64 lines differing in their last two characters, more
//   than print keeps laid out, so voze decodes the UTF-8 text and lays out
//   every call (glyph lookup, kerning, colour, quad write, draw commands)
//   and draws. The bare side lays out too, the least a program drawing text
//   that changes can do: per byte a flat glyph table lookup, the kerning of
//   the pair from a flat 128x128 table (the font has kerning), the quad
//   written from the glyph's box and texture rectangle when it has pixels,
//   the pen advance; then it draws. It decodes no UTF-8 (the lines are
//   ASCII) and handles no colours.
// - text: voze reads the Text and the position from Lua and draws its
//   buffer; the bare side draws from its own buffers.
// Both sides draw the first 64 calls before counting, so every glyph is
// cached and every line has been seen.
//
//   text_probe print N | print-varied N | text N | bare-print N | bare-print-varied N | bare-text N

#include "voze/voze.h"

#include <glad/gl.h>
#include <SDL.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Calls before counting: every one of the 64 varied lines once.
const int WARM = 64;

const char *LINE = "The quick brown fox jumps over the lazy dog while five wizards box; "
                   "judge my vow, sphinx of quartz!!";

lua_State *openVoze()
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	std::string setup = std::string("require('voze')\n"
	                                 "local w = require('voze.window')\n"
	                                 "local g = require('voze.graphics')\n"
	                                 "assert(w.setMode(64, 64))\n"
	                                 "line = '") + LINE + "'\n"
	                    "assert(#line == 100)\n"
	                    "text = g.newText(g.getFont(), line)\n"
	                    "function printMany(n) local p = g.print for i = 1, n do p(line, i % 32, 0) end end\n"
	                    // More different lines than print keeps layouts of: each call lays out.
	                    "lines = {} for i = 1, 64 do lines[i] = line:sub(1, 98) .. string.char(65 + i % 26, 65 + math.floor(i / 26)) end\n"
	                    "function printVaried(n) local p = g.print for i = 1, n do p(lines[i % 64 + 1], i % 32, 0) end end\n"
	                    "function textMany(n) local d = g.draw for i = 1, n do d(text, i % 32, 0) end end\n";
	if (luaL_dostring(L, setup.c_str()) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		exit(1);
	}
	return L;
}

void call(lua_State *L, const char *fn, int n)
{
	lua_getglobal(L, fn);
	lua_pushinteger(L, n);
	if (lua_pcall(L, 1, 0, 0) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		exit(1);
	}
}

int runVoze(const char *fn, int n)
{
	lua_State *L = openVoze();
	call(L, fn, WARM); // warm: glyph cache, shaders, the interpreter's loop
	CALLGRIND_START_INSTRUMENTATION;
	call(L, fn, n);
	CALLGRIND_STOP_INSTRUMENTATION;
	lua_close(L);
	return 0;
}

GLuint compile(GLenum stage, const char *src)
{
	GLuint s = glCreateShader(stage);
	glShaderSource(s, 1, &src, nullptr);
	glCompileShader(s);
	return s;
}

// One 16-byte text vertex, as the engine lays them out.
struct V
{
	float x, y;
	unsigned short s, t;
	unsigned char r, g, b, a;
};

// The bare side's font: per byte the glyph's box (relative to the pen and
// the baseline), its atlas rectangle and advance, and the kerning of ASCII
// pairs. The numbers are made up but shaped like a 12-pixel font's; only
// the work counts.
struct BareGlyph
{
	float x0, y0, x1, y1;
	unsigned short s0, t0, s1, t1;
	float advance;
	bool quad; // false for a glyph without pixels (the space)
};

struct BareFont
{
	BareGlyph glyphs[256];
	float kerning[128 * 128];

	BareFont()
	{
		for (int c = 0; c < 256; c++)
		{
			BareGlyph &g = glyphs[c];
			int w = 5 + c % 3;
			g.x0 = (float) (c % 2);
			g.y0 = 0.0f;
			g.x1 = g.x0 + (float) w;
			g.y1 = 9.0f;
			int col = c % 16, row = c / 16;
			g.s0 = (unsigned short) (col * 8 * 65535 / 128);
			g.t0 = (unsigned short) (row * 8 * 65535 / 128);
			g.s1 = (unsigned short) ((col * 8 + w) * 65535 / 128);
			g.t1 = (unsigned short) ((row * 8 + 7) * 65535 / 128);
			g.advance = (float) (w + 1);
			g.quad = c > 32;
		}
		glyphs[32].advance = 4.0f;
		for (int i = 0; i < 128 * 128; i++)
			kerning[i] = (i % 7 == 0) ? -1.0f : 0.0f;
	}

	// The quads of an ASCII line from x = 0 on; returns the vertex count.
	size_t layout(const std::string &line, V *out) const
	{
		float pen = 0.0f;
		unsigned prev = 0;
		V *o = out;
		for (unsigned char c : line)
		{
			const BareGlyph &g = glyphs[c];
			if ((prev | c) < 128)
				pen += kerning[prev * 128 + c];
			if (g.quad)
			{
				float x0 = pen + g.x0, x1 = pen + g.x1;
				o[0] = { x0, g.y0, g.s0, g.t0, 255, 255, 255, 255 };
				o[1] = { x0, g.y1, g.s0, g.t1, 255, 255, 255, 255 };
				o[2] = { x1, g.y0, g.s1, g.t0, 255, 255, 255, 255 };
				o[3] = { x1, g.y1, g.s1, g.t1, 255, 255, 255, 255 };
				o += 4;
			}
			pen += g.advance;
			prev = c;
		}
		return (size_t) (o - out);
	}
};

enum BareMode
{
	BARE_PRINT,
	BARE_PRINT_VARIED,
	BARE_TEXT
};

int runBare(BareMode mode, int n)
{
	bool buffered = mode == BARE_TEXT;
	SDL_Init(SDL_INIT_VIDEO);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
	SDL_Window *window = SDL_CreateWindow("bare", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
	SDL_GLContext context = SDL_GL_CreateContext(window);
	if (window == nullptr || context == nullptr || !gladLoadGLES2((GLADloadfunc) SDL_GL_GetProcAddress))
	{
		fprintf(stderr, "no GL context: %s\n", SDL_GetError());
		return 1;
	}

	const char *vs = "#version 100\n"
	                 "attribute vec4 pos; attribute vec4 tc; attribute vec4 col; uniform mat4 mvp;\n"
	                 "varying vec2 vtc; varying vec4 vcol;\n"
	                 "void main() { vtc = tc.st; vcol = col; gl_Position = mvp * pos; }\n";
	const char *fs = "#version 100\nprecision mediump float;\n"
	                 "uniform sampler2D tex; varying vec2 vtc; varying vec4 vcol;\n"
	                 "void main() { gl_FragColor = vcol * texture2D(tex, vtc); }\n";
	GLuint program = glCreateProgram();
	glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
	glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
	glBindAttribLocation(program, 0, "pos");
	glBindAttribLocation(program, 1, "tc");
	glBindAttribLocation(program, 2, "col");
	glLinkProgram(program);
	glUseProgram(program);
	GLint mvp = glGetUniformLocation(program, "mvp");

	// A 128x128 luminance-alpha atlas, like the default font's.
	std::vector<unsigned char> texels(128 * 128 * 2, 255);
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 128, 128, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glEnableVertexAttribArray(2);

	// The same lines as the Lua side: LINE, and 64 variants of it.
	std::string line = LINE;
	std::vector<std::string> lines;
	for (int i = 1; i <= 64; i++)
		lines.push_back(line.substr(0, 98) + (char) (65 + i % 26) + (char) (65 + i / 26));

	const BareFont font;
	std::vector<V> verts(line.size() * 4);
	size_t count = font.layout(line, verts.data());
	std::vector<unsigned short> indices;
	for (int q = 0; q < 100; q++)
	{
		unsigned short v = (unsigned short) (q * 4);
		for (unsigned short i : { 0, 1, 2, 2, 1, 3 })
			indices.push_back((unsigned short) (v + i));
	}

	GLuint vbo = 0, ibo = 0;
	if (buffered)
	{
		glGenBuffers(1, &vbo);
		glGenBuffers(1, &ibo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, count * sizeof(V), verts.data(), GL_DYNAMIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	auto draw = [&](int i) {
		float m[16] = { 2.0f / 64, 0, 0, 0, 0, -2.0f / 64, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1 };
		m[12] = (float) (i % 32) * 2.0f / 64 - 1.0f;
		m[13] = 1.0f;
		glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
		if (buffered)
		{
			glBindBuffer(GL_ARRAY_BUFFER, vbo);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), (const void *) 0);
			glVertexAttribPointer(1, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(V), (const void *) 8);
			glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), (const void *) 12);
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
			glDrawElements(GL_TRIANGLES, (GLsizei) (count / 4 * 6), GL_UNSIGNED_SHORT, (const void *) 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		}
		else
		{
			if (mode == BARE_PRINT_VARIED)
				count = font.layout(lines[i % 64], verts.data());
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), &verts[0].x);
			glVertexAttribPointer(1, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(V), &verts[0].s);
			glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), &verts[0].r);
			glDrawElements(GL_TRIANGLES, (GLsizei) (count / 4 * 6), GL_UNSIGNED_SHORT, indices.data());
		}
	};

	for (int i = 1; i <= WARM; i++)
		draw(i);
	CALLGRIND_START_INSTRUMENTATION;
	for (int i = 1; i <= n; i++)
		draw(i);
	CALLGRIND_STOP_INSTRUMENTATION;

	SDL_GL_DeleteContext(context);
	SDL_DestroyWindow(window);
	SDL_Quit();
	return 0;
}

} // anonymous namespace

int main(int argc, char **argv)
{
	std::string mode = argc > 1 ? argv[1] : "print";
	int n = argc > 2 ? atoi(argv[2]) : 200;
	if (mode == "print")
		return runVoze("printMany", n);
	if (mode == "text")
		return runVoze("textMany", n);
	if (mode == "print-varied")
		return runVoze("printVaried", n);
	if (mode == "bare-print")
		return runBare(BARE_PRINT, n);
	if (mode == "bare-print-varied")
		return runBare(BARE_PRINT_VARIED, n);
	if (mode == "bare-text")
		return runBare(BARE_TEXT, n);
	fprintf(stderr, "unknown mode %s\n", mode.c_str());
	return 2;
}
