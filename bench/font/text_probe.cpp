// What drawing a 100-character line costs: voze.graphics.print (layout of
// cached glyphs and a draw from client memory) and Text:draw (a draw from a
// GPU buffer), each against a bare program issuing the same GL calls for the
// same 100 quads: a transform uniform, three attribute pointers and one
// indexed draw of the atlas texture (client vertices and indices for print;
// a vertex and an index buffer for Text). Run through bench/font_draw.sh,
// which counts instructions with callgrind while Mesa discards the GL work.
//
// print-varied cycles through 64 lines differing in their last two
// characters, more than print keeps laid out, so every call lays its line
// out; print repeats one line, whose layout print keeps.
//
//   text_probe print N | print-varied N | text N | bare-print N | bare-text N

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
	call(L, fn, 16); // warm: glyph cache, shaders, the interpreter's loop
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

int runBare(bool buffered, int n)
{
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

	// 100 quads of 16-byte vertices and their 600 indices.
	struct V { float x, y; unsigned short s, t; unsigned char r, g, b, a; };
	std::vector<V> verts;
	std::vector<unsigned short> indices;
	for (int q = 0; q < 100; q++)
	{
		float x = q * 7.0f;
		unsigned short s = (unsigned short) (q * 600);
		verts.push_back({ x, 0, s, 0, 255, 255, 255, 255 });
		verts.push_back({ x, 12, s, 6000, 255, 255, 255, 255 });
		verts.push_back({ x + 6, 0, (unsigned short) (s + 500), 0, 255, 255, 255, 255 });
		verts.push_back({ x + 6, 12, (unsigned short) (s + 500), 6000, 255, 255, 255, 255 });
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
		glBufferData(GL_ARRAY_BUFFER, verts.size() * sizeof(V), verts.data(), GL_DYNAMIC_DRAW);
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
			glDrawElements(GL_TRIANGLES, 600, GL_UNSIGNED_SHORT, (const void *) 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		}
		else
		{
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), &verts[0].x);
			glVertexAttribPointer(1, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(V), &verts[0].s);
			glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), &verts[0].r);
			glDrawElements(GL_TRIANGLES, 600, GL_UNSIGNED_SHORT, indices.data());
		}
	};

	for (int i = 1; i <= 16; i++)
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
		return runBare(false, n);
	if (mode == "bare-text")
		return runBare(true, n);
	fprintf(stderr, "unknown mode %s\n", mode.c_str());
	return 2;
}
