// Measures what one voze.graphics.draw(image, x, y) costs against a bare
// program issuing the same GL calls for one textured quad, and which GL calls
// a repeated draw makes. Run through bench/graphics_draw.sh, which counts
// instructions with callgrind while Mesa discards the work (GALLIUM_NOOP=1).
//
//   draw_probe voze N    N draws through Lua, instrumented
//   draw_probe bare N    N equivalent draws in plain C++ and GL, instrumented
//   draw_probe barebatched N  the same N quads batched by hand into one call
//   draw_probe calls     the GL calls of a first and a repeated draw
//   draw_probe images    draws per second when every draw of a frame uses a
//                        different image (10,000 per frame), through Lua
//                        against plain C++ and GL binding each texture

#include "voze/voze.h"

#include <glad/gl.h>
#include <SDL.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

// Counting loader: swaps glad's function pointers for wrappers that count
// each call before forwarding it.
std::vector<std::pair<const char *, int *>> &counters()
{
	static std::vector<std::pair<const char *, int *>> list;
	return list;
}

template <auto *PP, typename F = std::remove_pointer_t<decltype(PP)>>
struct Counted;

template <auto *PP, typename R, typename... A>
struct Counted<PP, R (*)(A...)>
{
	static inline R (*real)(A...) = nullptr;
	static inline int count = 0;
	static R call(A... a)
	{
		++count;
		return real(a...);
	}
	static void install(const char *name)
	{
		real = *PP;
		*PP = &call;
		counters().push_back({ name, &count });
	}
};

#define COUNT(fn) Counted<&glad_##fn>::install(#fn)

void installCounters()
{
	COUNT(glActiveTexture);
	COUNT(glBindTexture);
	COUNT(glBindBuffer);
	COUNT(glBindFramebuffer);
	COUNT(glUseProgram);
	COUNT(glEnableVertexAttribArray);
	COUNT(glDisableVertexAttribArray);
	COUNT(glVertexAttribPointer);
	COUNT(glVertexAttrib4f);
	COUNT(glUniformMatrix4fv);
	COUNT(glUniformMatrix3fv);
	COUNT(glUniform4fv);
	COUNT(glUniform1f);
	COUNT(glUniform1i);
	COUNT(glDrawArrays);
	COUNT(glDrawElements);
	COUNT(glTexParameteri);
	COUNT(glViewport);
	COUNT(glScissor);
	COUNT(glBlendEquation);
	COUNT(glBlendFuncSeparate);
	COUNT(glEnable);
	COUNT(glDisable);
	COUNT(glGetIntegerv);
	COUNT(glGetError);
}

void resetCounters()
{
	for (auto &c : counters())
		*c.second = 0;
}

int printCounters(const char *title)
{
	int total = 0;
	printf("%s:", title);
	for (auto &c : counters())
	{
		if (*c.second > 0)
			printf(" %s=%d", c.first, *c.second);
		total += *c.second;
	}
	printf(" (total %d)\n", total);
	return total;
}

int bindCalls()
{
	int n = 0;
	for (auto &c : counters())
	{
		if (strstr(c.first, "Bind") != nullptr || strcmp(c.first, "glActiveTexture") == 0
		    || strcmp(c.first, "glUseProgram") == 0 || strstr(c.first, "VertexAttribArray") != nullptr)
			n += *c.second;
	}
	return n;
}

lua_State *openVoze()
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	const char *setup =
		"require('voze')\n"
		"local w = require('voze.window')\n"
		"g = require('voze.graphics')\n"
		"image = require('voze.image')\n"
		"assert(w.setMode(64, 64))\n"
		"img = g.newImage(image.newImageData(64, 64))\n"
		"function drawMany(n)\n"
		"  local draw = g.draw\n"
		"  for i = 1, n do draw(img, i % 32, 0) end\n"
		"  g.getStats()\n" // makes the batched draws (one call)
		"end\n";
	if (luaL_dostring(L, setup) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		exit(1);
	}
	return L;
}

void luaDraw(lua_State *L, int n)
{
	lua_getglobal(L, "drawMany");
	lua_pushinteger(L, n);
	if (lua_pcall(L, 1, 0, 0) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		exit(1);
	}
}

int runVoze(int n)
{
	lua_State *L = openVoze();
	luaDraw(L, 16); // warm: shaders, caches, the interpreter's loop
	CALLGRIND_START_INSTRUMENTATION;
	luaDraw(L, n);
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

// The bare program: one ES context, a textured-quad program with a single
// matrix uniform, and client-side vertices; draw(tex, x) sets the matrix of
// ortho(0, 64, 64, 0) times a translation by (x, 0) and draws the quad.
struct Bare
{
	SDL_Window *window = nullptr;
	SDL_GLContext context = nullptr;
	GLint mvp = -1;

	struct V { float x, y, s, t; unsigned char r, g, b, a; };
	V quad[4] = { { 0, 0, 0, 0, 255, 255, 255, 255 }, { 0, 64, 0, 1, 255, 255, 255, 255 },
	              { 64, 0, 1, 0, 255, 255, 255, 255 }, { 64, 64, 1, 1, 255, 255, 255, 255 } };
	// Mesa's no-op driver writes up to 0xa0 bytes past a client array's
	// start: room, so that it never reaches the members below.
	unsigned char quadRoom[256] = {};

	bool open()
	{
		SDL_Init(SDL_INIT_VIDEO);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
		window = SDL_CreateWindow("bare", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
		context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
		if (window == nullptr || context == nullptr || !gladLoadGLES2((GLADloadfunc) SDL_GL_GetProcAddress))
		{
			fprintf(stderr, "no GL context: %s\n", SDL_GetError());
			return false;
		}

		const char *vs = "#version 100\n"
		                 "attribute vec4 pos; attribute vec4 tc; uniform mat4 mvp; varying vec2 vtc;\n"
		                 "void main() { vtc = tc.st; gl_Position = mvp * pos; }\n";
		const char *fs = "#version 100\nprecision mediump float;\n"
		                 "uniform sampler2D tex; varying vec2 vtc;\n"
		                 "void main() { gl_FragColor = texture2D(tex, vtc); }\n";
		GLuint program = glCreateProgram();
		glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
		glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
		glBindAttribLocation(program, 0, "pos");
		glBindAttribLocation(program, 1, "tc");
		glLinkProgram(program);
		glUseProgram(program);
		mvp = glGetUniformLocation(program, "mvp");
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		return true;
	}

	GLuint newTexture(int size)
	{
		std::vector<unsigned char> pixels((size_t) size * size * 4, 255);
		GLuint tex = 0;
		glGenTextures(1, &tex);
		glBindTexture(GL_TEXTURE_2D, tex);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		return tex;
	}

	void draw(float x)
	{
		float m[16] = { 2.0f / 64, 0, 0, 0, 0, -2.0f / 64, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1 };
		m[12] = x * 2.0f / 64 - 1.0f;
		m[13] = 1.0f;
		glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), &quad[0].x);
		glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), &quad[0].s);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	}

	// The same quads batched by hand: each moved on the CPU into one array
	// with its six indices, drawn by one call from a streamed buffer.
	std::vector<V> batch;
	std::vector<unsigned short> indices;
	GLuint vbo = 0, ibo = 0;
	void drawBatched(int n)
	{
		if (vbo == 0)
		{
			glGenBuffers(1, &vbo);
			glGenBuffers(1, &ibo);
			float m[16] = { 2.0f / 64, 0, 0, 0, 0, -2.0f / 64, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1 };
			glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
		}
		batch.resize((size_t) n * 4);
		indices.resize((size_t) n * 6);
		for (int i = 0; i < n; i++)
		{
			float x = (float) ((i + 1) % 32);
			V *o = &batch[(size_t) i * 4];
			for (int k = 0; k < 4; k++)
			{
				o[k] = quad[k];
				o[k].x += x;
			}
			unsigned short b = (unsigned short) (i * 4);
			unsigned short *ix = &indices[(size_t) i * 6];
			ix[0] = b, ix[1] = b + 1, ix[2] = b + 2, ix[3] = b + 2, ix[4] = b + 1, ix[5] = b + 3;
		}
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) (batch.size() * sizeof(V)), batch.data(), GL_STREAM_DRAW);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (indices.size() * 2), indices.data(), GL_STREAM_DRAW);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void *) 0);
		glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void *) 8);
		glDrawElements(GL_TRIANGLES, (GLsizei) indices.size(), GL_UNSIGNED_SHORT, nullptr);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	~Bare()
	{
		if (context != nullptr)
			SDL_GL_DeleteContext(context);
		if (window != nullptr)
			SDL_DestroyWindow(window);
		SDL_Quit();
	}
};

int runBare(int n)
{
	Bare bare;
	if (!bare.open())
		return 1;
	bare.newTexture(64);

	for (int i = 1; i <= 16; i++)
		bare.draw((float) (i % 32));
	CALLGRIND_START_INSTRUMENTATION;
	for (int i = 1; i <= n; i++)
		bare.draw((float) (i % 32));
	CALLGRIND_STOP_INSTRUMENTATION;
	return 0;
}

int runBareBatched(int n)
{
	Bare bare;
	if (!bare.open())
		return 1;
	bare.newTexture(64);
	bare.drawBatched(16);
	CALLGRIND_START_INSTRUMENTATION;
	bare.drawBatched(n);
	CALLGRIND_STOP_INSTRUMENTATION;
	return 0;
}

double cpuSeconds()
{
	timespec ts {};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// Draws per second of the fastest of several frames of `perFrame` draws.
template <typename Frame>
double drawsPerSecond(int perFrame, Frame frame)
{
	frame(); // warm
	double best = 0;
	for (int i = 0; i < 7; i++)
	{
		double start = cpuSeconds();
		frame();
		double rate = perFrame / (cpuSeconds() - start);
		best = rate > best ? rate : best;
	}
	return best;
}

int runImages()
{
	const int count = 10000;
	double bareRate = 0;
	{
		Bare bare;
		if (!bare.open())
			return 1;
		std::vector<GLuint> textures;
		for (int i = 0; i < count; i++)
			textures.push_back(bare.newTexture(8));
		bareRate = drawsPerSecond(count, [&]() {
			for (int i = 0; i < count; i++)
			{
				glBindTexture(GL_TEXTURE_2D, textures[i]);
				bare.draw((float) (i % 32));
			}
		});
	}

	lua_State *L = openVoze();
	const char *setup = "images = {}\n"
	                    "for i = 1, 10000 do images[i] = g.newImage(image.newImageData(8, 8)) end\n"
	                    "function drawImages()\n"
	                    "  local draw, images = g.draw, images\n"
	                    "  for i = 1, #images do draw(images[i], i % 32, 0) end\n"
	                    "end\n";
	if (luaL_dostring(L, setup) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		return 1;
	}
	double vozeRate = drawsPerSecond(count, [&]() {
		lua_getglobal(L, "drawImages");
		if (lua_pcall(L, 0, 0, 0) != 0)
		{
			fprintf(stderr, "%s\n", lua_tostring(L, -1));
			exit(1);
		}
	});
	lua_close(L);

	printf("draws per second, 10,000 different images per frame: voze %.0f, bare GL %.0f\n", vozeRate,
	       bareRate);
	printf("ratio: draw throughput with 10,000 images per frame, voze/bare = %.2fx (goal: >= 0.77)\n",
	       vozeRate / bareRate);
	return 0;
}

int runCalls()
{
	lua_State *L = openVoze();
	luaDraw(L, 1);
	installCounters();

	resetCounters();
	if (luaL_dostring(L, "voze.graphics.draw(img, 3, 0)") != 0)
		return 1;
	printCounters("draw at a new position");

	resetCounters();
	if (luaL_dostring(L, "voze.graphics.draw(img, 3, 0)") != 0)
		return 1;
	int total = printCounters("the same draw again");
	int binds = bindCalls();
	printf("binds in the repeated draw: %d\n", binds);

	lua_close(L);
	// A repeated draw binds nothing: only the attribute pointers and the draw.
	(void) total;
	return binds == 0 ? 0 : 1;
}

} // anonymous namespace

int main(int argc, char **argv)
{
	std::string mode = argc > 1 ? argv[1] : "calls";
	int n = argc > 2 ? atoi(argv[2]) : 1000;
	if (mode == "voze")
		return runVoze(n);
	if (mode == "bare")
		return runBare(n);
	if (mode == "barebatched")
		return runBareBatched(n);
	if (mode == "images")
		return runImages();
	return runCalls();
}
