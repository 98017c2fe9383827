// The bare side of bench/frame.sh: the typical frame of bench/frame/game
// (2,000 sprites of one 32x32 image with rotation, scale and origin; 200
// lines of 36 characters of Vera 12; 50 Box2D bodies stepped and drawn as
// rotated 16x16 squares in their own colours) in plain C++ on the same
// libraries (SDL's offscreen GL ES 3 context, FreeType, Box2D), without Lua.
//
//   frame_probe perdraw FRAMES   one draw call per sprite, text line and body,
//                                as the engine made them before batching: a
//                                transform uniform, client vertex arrays and a
//                                draw call each; glyph quads laid out from a
//                                glyph table every frame
//   frame_probe batched FRAMES   the same frame batched by hand into the
//                                fewest draw calls: every vertex transformed on
//                                the CPU into one streamed buffer per texture
//                                (sprites, glyphs, bodies: three calls)
//   frame_probe count            the draw calls and vertices of one frame of
//                                each
//   frame_probe pixels MODE FRAMES FILE
//                                the last frame of MODE as raw RGBA, top row
//                                first, into FILE (bench/frame/pixels.sh)
//   frame_probe compare A B      whether two such files are the same
//
// Both run FRAMES frames of event polling, clear, the frame's drawing and a
// buffer swap; bench/frame.sh counts instructions under callgrind for two
// frame counts and divides the difference.

#include <box2d/box2d.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glad/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int SPRITES = 2000, LINES = 200, BODIES = 50;
const int W = 800, H = 600;
const float METER = 30.0f;

// Kept as doubles and turned into floats at the draw, as a Lua game's numbers
// are: the same vertices, so the same pixels.
struct Sprite
{
	double x, y, r, s;
};

struct Glyph
{
	float x0, y0, x1, y1; // quad relative to the pen, pixels
	float s0, t0, s1, t1;
	float advance;
	bool visible;
};

// The atlas the engine's font would build for the frame's text: glyphs in
// the order the text first uses them, a pixel of padding around each, rows
// filled left to right, texture coordinates normalised to 16 bits
// (truncated) and read back as floats. The same bitmaps at the same
// places, so text samples the same texels.
const int ATLAS_W = 128, ATLAS_H = 128, PADDING = 1;

// Vertices of the per-draw side, as the engine's Vertex.
struct Vertex
{
	float x, y, s, t;
	uint8_t r, g, b, a;
};

double seed = 12345;
double rand01()
{
	seed = std::fmod(seed * 1103515245.0 + 12345.0, 2147483648.0);
	return seed / 2147483648.0;
}

GLuint compile(GLenum stage, const char *src)
{
	GLuint s = glCreateShader(stage);
	glShaderSource(s, 1, &src, nullptr);
	glCompileShader(s);
	return s;
}

const char *VS = "#version 100\n"
                 "attribute vec4 pos; attribute vec2 tc; attribute vec4 col;\n"
                 "uniform mat4 tpm; varying vec2 vtc; varying vec4 vcol;\n"
                 "void main() { vtc = tc; vcol = col; gl_Position = tpm * pos; }\n";
const char *FS = "#version 100\nprecision mediump float;\n"
                 "uniform sampler2D tex; varying vec2 vtc; varying vec4 vcol;\n"
                 "void main() { gl_FragColor = texture2D(tex, vtc) * vcol; }\n";

struct Frame
{
	SDL_Window *window = nullptr;
	SDL_GLContext context = nullptr;
	GLuint program = 0, image = 0, atlas = 0, white = 0, vbo = 0, ibo = 0;
	GLint tpmLoc = -1;
	std::vector<Sprite> sprites;
	std::vector<std::string> lines;
	Glyph glyphs[128];
	float kerning[128][128];
	bool kerned = false; // a pair of the frame's text has kerning
	float baseline = 0;
	float ortho[16];
	b2World *world = nullptr;
	std::vector<b2Body *> bodies;
	std::vector<uint8_t> colors;
	std::vector<Vertex> verts;
	std::vector<uint16_t> indices;
	size_t drawCalls = 0, vertexCount = 0;

	bool open()
	{
		SDL_Init(SDL_INIT_VIDEO);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
		window = SDL_CreateWindow("frame", 0, 0, W, H, SDL_WINDOW_OPENGL);
		context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
		if (window == nullptr || context == nullptr || !gladLoadGLES2((GLADloadfunc) SDL_GL_GetProcAddress))
		{
			fprintf(stderr, "no GL context: %s\n", SDL_GetError());
			return false;
		}
		SDL_GL_SetSwapInterval(0);

		program = glCreateProgram();
		glAttachShader(program, compile(GL_VERTEX_SHADER, VS));
		glAttachShader(program, compile(GL_FRAGMENT_SHADER, FS));
		glBindAttribLocation(program, 0, "pos");
		glBindAttribLocation(program, 1, "tc");
		glBindAttribLocation(program, 2, "col");
		glLinkProgram(program);
		glUseProgram(program);
		tpmLoc = glGetUniformLocation(program, "tpm");
		glEnable(GL_BLEND);
		glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

		// The 32x32 image of the game.
		std::vector<uint8_t> px(32 * 32 * 4);
		for (int y = 0; y < 32; y++)
			for (int x = 0; x < 32; x++)
			{
				uint8_t *p = &px[(y * 32 + x) * 4];
				p[0] = (uint8_t) (x * 8), p[1] = (uint8_t) (y * 8), p[2] = (uint8_t) ((x + y) * 4), p[3] = 255;
			}
		image = texture(32, 32, GL_RGBA, px.data(), GL_LINEAR);
		uint8_t wp[4] = { 255, 255, 255, 255 };
		white = texture(1, 1, GL_RGBA, wp, GL_NEAREST);
		char buf[64];
		for (int i = 1; i <= LINES; i++)
		{
			snprintf(buf, sizeof(buf), "Line %03d: the quick brown fox jumps!", i);
			lines.push_back(buf);
		}
		if (!loadGlyphs())
			return false;

		for (int i = 0; i < SPRITES; i++)
		{
			Sprite s;
			s.x = rand01() * 800;
			s.y = rand01() * 600;
			s.r = rand01() * 6.28;
			s.s = 0.5 + rand01();
			sprites.push_back(s);
		}

		world = new b2World(b2Vec2(0.0f, 9.81f));
		b2BodyDef gd;
		gd.position.Set(400 / METER, 590 / METER);
		b2Body *ground = world->CreateBody(&gd);
		b2PolygonShape gs;
		gs.SetAsBox(400 / METER, 10 / METER);
		ground->CreateFixture(&gs, 0.0f);
		for (int i = 1; i <= BODIES; i++)
		{
			b2BodyDef bd;
			bd.type = b2_dynamicBody;
			bd.position.Set((20 + (i % 25) * 30) / METER, (40 + (i / 25) * 40) / METER);
			b2Body *b = world->CreateBody(&bd);
			b2PolygonShape box;
			box.SetAsBox(8 / METER, 8 / METER);
			b->CreateFixture(&box, 1.0f);
			bodies.push_back(b);
			colors.push_back((uint8_t) (100 + (i * 37) % 156));
			colors.push_back((uint8_t) (100 + (i * 91) % 156));
			colors.push_back((uint8_t) (100 + (i * 53) % 156));
		}

		// Projection: pixels, origin top-left.
		memset(ortho, 0, sizeof(ortho));
		ortho[0] = 2.0f / W;
		ortho[5] = -2.0f / H;
		ortho[10] = -1.0f;
		ortho[12] = -1.0f;
		ortho[13] = 1.0f;
		ortho[15] = 1.0f;

		glGenBuffers(1, &vbo);
		glGenBuffers(1, &ibo);
		verts.resize(65536);
		indices.resize(65536 * 3 / 2);
		return true;
	}

	GLuint texture(int w, int h, GLenum format, const void *data, GLint filter)
	{
		GLuint t;
		glGenTextures(1, &t);
		glBindTexture(GL_TEXTURE_2D, t);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexImage2D(GL_TEXTURE_2D, 0, (GLint) format, w, h, 0, format, GL_UNSIGNED_BYTE, data);
		return t;
	}

	// The glyphs of the frame's text in Vera 12 (rendered as the engine's
	// rasteriser renders them), the pair kerning of ASCII, and the atlas.
	bool loadGlyphs()
	{
		FT_Library lib;
		FT_Face face;
		if (FT_Init_FreeType(&lib) != 0
		    || FT_New_Face(lib, "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf", 0, &face) != 0)
		{
			fprintf(stderr, "no Vera.ttf\n");
			return false;
		}
		FT_Set_Pixel_Sizes(face, 12, 12);
		// The pen's baseline below the line's top: the face's height / 1.25.
		baseline = std::floor((float) (face->size->metrics.height >> 6) / 1.25f + 0.5f);
		memset(kerning, 0, sizeof(kerning));
		if (FT_HAS_KERNING(face))
			for (int l = 0; l < 128; l++)
				for (int r = 0; r < 128; r++)
				{
					FT_Vector k = {};
					FT_Get_Kerning(face, FT_Get_Char_Index(face, (FT_ULong) l), FT_Get_Char_Index(face, (FT_ULong) r),
					               FT_KERNING_DEFAULT, &k);
					kerning[l][r] = (float) (k.x >> 6);
				}

		std::vector<uint8_t> atlaspx(ATLAS_W * ATLAS_H * 2, 0);
		int ax = PADDING, ay = PADDING, rowh = PADDING;
		bool loaded[128] = {};
		memset(glyphs, 0, sizeof(glyphs));
		for (const std::string &line : lines)
			for (unsigned char c : line)
			{
				if (c >= 128 || loaded[c])
					continue;
				loaded[c] = true;
				FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
				FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
				FT_GlyphSlot g = face->glyph;
				int w = (int) g->bitmap.width, h = (int) g->bitmap.rows;
				Glyph &gl = glyphs[c];
				gl.advance = (float) (g->advance.x >> 6);
				if (w == 0 || h == 0)
					continue;
				if (ax + w >= ATLAS_W)
				{
					ax = PADDING;
					ay += rowh;
					rowh = PADDING;
				}
				if (ay + h >= ATLAS_H)
				{
					fprintf(stderr, "the frame's glyphs outgrow the %dx%d atlas\n", ATLAS_W, ATLAS_H);
					return false;
				}
				for (int y = 0; y < h; y++)
					for (int x = 0; x < w; x++)
					{
						uint8_t *p = &atlaspx[((ay + y) * ATLAS_W + ax + x) * 2];
						p[0] = 255;
						p[1] = g->bitmap.buffer[y * g->bitmap.pitch + x];
					}
				gl.visible = true;
				gl.x0 = (float) g->bitmap_left;
				gl.y0 = (float) -g->bitmap_top;
				gl.x1 = (float) (w + g->bitmap_left);
				gl.y1 = (float) (h - g->bitmap_top);
				auto tc = [](float v) { return (float) (uint16_t) (v * 65535.0f) * (1.0f / 65535.0f); };
				gl.s0 = tc((float) ax / ATLAS_W);
				gl.t0 = tc((float) ay / ATLAS_H);
				gl.s1 = tc((float) (ax + w) / ATLAS_W);
				gl.t1 = tc((float) (ay + h) / ATLAS_H);
				ax += w + PADDING;
				rowh = std::max(rowh, h + PADDING);
			}
		// Vera 12 kerns none of this text's pairs by a whole pixel: then the
		// layout, made every frame, leaves the table alone.
		for (const std::string &line : lines)
			for (size_t i = 0; i < line.size(); i++)
				kerned = kerned || kerning[i > 0 ? (unsigned char) line[i - 1] & 127 : 0][(unsigned char) line[i] & 127] != 0;
		atlas = texture(ATLAS_W, ATLAS_H, GL_LUMINANCE_ALPHA, atlaspx.data(), GL_LINEAR);
		FT_Done_Face(face);
		FT_Done_FreeType(lib);
		return true;
	}

	// The affine part of a drawable's transform (translate, rotate, scale,
	// then the origin offset), as six floats.
	static void transform(float out[6], float x, float y, float angle, float sx, float sy, float ox, float oy)
	{
		float c = cosf(angle), s = sinf(angle);
		out[0] = c * sx;
		out[1] = s * sx;
		out[2] = -s * sy;
		out[3] = c * sy;
		out[4] = x - ox * out[0] - oy * out[2];
		out[5] = y - ox * out[1] - oy * out[3];
	}

	// ortho x the affine transform, as the 4x4 uniform.
	void uploadTransform(const float m[6])
	{
		float t[16] = { 0 };
		t[0] = ortho[0] * m[0];
		t[1] = ortho[5] * m[1];
		t[4] = ortho[0] * m[2];
		t[5] = ortho[5] * m[3];
		t[10] = -1.0f;
		t[12] = ortho[0] * m[4] + ortho[12];
		t[13] = ortho[5] * m[5] + ortho[13];
		t[15] = 1.0f;
		glUniformMatrix4fv(tpmLoc, 1, GL_FALSE, t);
	}

	// The glyph quads of one line, from the pen at (x, y).
	size_t layout(const std::string &text, float x, float y, const float *m, Vertex *out)
	{
		return kerned ? layoutKerned<true>(text, x, y, m, out) : layoutKerned<false>(text, x, y, m, out);
	}

	template <bool KERNED>
	size_t layoutKerned(const std::string &text, float x, float y, const float *m, Vertex *out)
	{
		size_t n = 0;
		float pen = x;
		y += baseline;
		unsigned char prev = 0;
		for (unsigned char c : text)
		{
			c = c < 128 ? c : '?';
			const Glyph &g = glyphs[c];
			if (KERNED)
				pen += kerning[prev][c];
			prev = c;
			if (g.visible)
			{
				float xs[4] = { pen + g.x0, pen + g.x0, pen + g.x1, pen + g.x1 };
				float ys[4] = { y + g.y0, y + g.y1, y + g.y0, y + g.y1 };
				float ss[4] = { g.s0, g.s0, g.s1, g.s1 };
				float ts[4] = { g.t0, g.t1, g.t0, g.t1 };
				for (int k = 0; k < 4; k++)
				{
					Vertex &v = out[n + k];
					if (m != nullptr)
					{
						v.x = m[0] * xs[k] + m[2] * ys[k] + m[4];
						v.y = m[1] * xs[k] + m[3] * ys[k] + m[5];
					}
					else
					{
						v.x = xs[k];
						v.y = ys[k];
					}
					v.s = ss[k];
					v.t = ts[k];
					v.r = v.g = v.b = v.a = 255;
				}
				n += 4;
			}
			pen += g.advance;
		}
		return n;
	}

	void quadIndices(uint16_t *idx, size_t quads, uint16_t base)
	{
		for (size_t q = 0; q < quads; q++)
		{
			uint16_t v = (uint16_t) (base + q * 4);
			uint16_t *i = idx + q * 6;
			i[0] = v, i[1] = v + 1, i[2] = v + 2, i[3] = v + 2, i[4] = v + 1, i[5] = v + 3;
		}
	}

	void update()
	{
		world->Step(1.0f / 60.0f, 8, 6);
		for (Sprite &s : sprites)
			s.r += 0.01;
	}

	void drawPerDraw()
	{
		// Client arrays with room after them, and writable: Mesa's no-op
		// driver writes up to 0xa0 bytes past a client array's start.
		static Vertex quad[16] = { { 0, 0, 0, 0, 255, 255, 255, 255 }, { 0, 32, 0, 1, 255, 255, 255, 255 },
			                            { 32, 0, 1, 0, 255, 255, 255, 255 }, { 32, 32, 1, 1, 255, 255, 255, 255 } };
		float m[6];
		glBindTexture(GL_TEXTURE_2D, image);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		glVertexAttrib4f(2, 1, 1, 1, 1);
		for (const Sprite &s : sprites)
		{
			transform(m, (float) s.x, (float) s.y, (float) s.r, (float) s.s, (float) s.s, 16, 16);
			uploadTransform(m);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].x);
			glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].s);
			glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
			count(4);
		}

		glBindTexture(GL_TEXTURE_2D, atlas);
		glEnableVertexAttribArray(2);
		for (int i = 0; i < LINES; i++)
		{
			float t[6] = { 1, 0, 0, 1, (float) (10 + (i % 4) * 195), (float) ((i / 4) * 12) };
			size_t n = layout(lines[i], 0, 0, nullptr, verts.data());
			quadIndices(indices.data(), n / 4, 0);
			uploadTransform(t);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &verts[0].x);
			glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &verts[0].s);
			glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), &verts[0].r);
			glDrawElements(GL_TRIANGLES, (GLsizei) (n / 4 * 6), GL_UNSIGNED_SHORT, indices.data());
			count(n);
		}
		glDisableVertexAttribArray(2);

		static float square[64] = { -8, -8, -8, 8, 8, 8, 8, -8 };
		glBindTexture(GL_TEXTURE_2D, white);
		glDisableVertexAttribArray(1);
		for (int i = 0; i < BODIES; i++)
		{
			b2Vec2 p = bodies[i]->GetPosition();
			transform(m, p.x * METER, p.y * METER, bodies[i]->GetAngle(), 1, 1, 0, 0);
			glVertexAttrib4f(2, colors[i * 3] / 255.0f, colors[i * 3 + 1] / 255.0f, colors[i * 3 + 2] / 255.0f, 1.0f);
			uploadTransform(m);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
			glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
			count(4);
		}
		glVertexAttrib4f(2, 1, 1, 1, 1);
	}

	void flush(GLuint tex, size_t nverts, size_t nidx)
	{
		glBindTexture(GL_TEXTURE_2D, tex);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) (nverts * sizeof(Vertex)), verts.data(), GL_STREAM_DRAW);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (nidx * 2), indices.data(), GL_STREAM_DRAW);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *) 0);
		glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *) 8);
		glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void *) 16);
		glDrawElements(GL_TRIANGLES, (GLsizei) nidx, GL_UNSIGNED_SHORT, nullptr);
		count(nverts);
	}

	void drawBatched()
	{
		static const float corners[4][4] = { { 0, 0, 0, 0 }, { 0, 32, 0, 1 }, { 32, 0, 1, 0 }, { 32, 32, 1, 1 } };
		float m[6];
		float ident[6] = { 1, 0, 0, 1, 0, 0 };
		uploadTransform(ident);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		glEnableVertexAttribArray(2);

		size_t n = 0;
		for (const Sprite &s : sprites)
		{
			transform(m, (float) s.x, (float) s.y, (float) s.r, (float) s.s, (float) s.s, 16, 16);
			for (int k = 0; k < 4; k++)
			{
				Vertex &v = verts[n + k];
				v.x = m[0] * corners[k][0] + m[2] * corners[k][1] + m[4];
				v.y = m[1] * corners[k][0] + m[3] * corners[k][1] + m[5];
				v.s = corners[k][2];
				v.t = corners[k][3];
				v.r = v.g = v.b = v.a = 255;
			}
			n += 4;
		}
		quadIndices(indices.data(), n / 4, 0);
		flush(image, n, n / 4 * 6);

		n = 0;
		for (int i = 0; i < LINES; i++)
		{
			float t[6] = { 1, 0, 0, 1, (float) (10 + (i % 4) * 195), (float) ((i / 4) * 12) };
			n += layout(lines[i], 0, 0, t, verts.data() + n);
		}
		quadIndices(indices.data(), n / 4, 0);
		flush(atlas, n, n / 4 * 6);

		static const float square[4][2] = { { -8, -8 }, { -8, 8 }, { 8, 8 }, { 8, -8 } };
		n = 0;
		size_t ni = 0;
		for (int i = 0; i < BODIES; i++)
		{
			b2Vec2 p = bodies[i]->GetPosition();
			transform(m, p.x * METER, p.y * METER, bodies[i]->GetAngle(), 1, 1, 0, 0);
			for (int k = 0; k < 4; k++)
			{
				Vertex &v = verts[n + k];
				v.x = m[0] * square[k][0] + m[2] * square[k][1] + m[4];
				v.y = m[1] * square[k][0] + m[3] * square[k][1] + m[5];
				v.s = v.t = 0;
				v.r = colors[i * 3], v.g = colors[i * 3 + 1], v.b = colors[i * 3 + 2], v.a = 255;
			}
			uint16_t b = (uint16_t) n;
			uint16_t *idx = &indices[ni];
			idx[0] = b, idx[1] = b + 1, idx[2] = b + 2, idx[3] = b, idx[4] = b + 2, idx[5] = b + 3;
			n += 4;
			ni += 6;
		}
		flush(white, n, ni);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	void count(size_t vertices)
	{
		++drawCalls;
		vertexCount += vertices;
	}

	// The last frame's pixels, top row first, RGBA.
	bool savePixels(const char *path)
	{
		std::vector<uint8_t> px((size_t) W * H * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		FILE *f = fopen(path, "wb");
		if (f == nullptr)
			return false;
		for (int y = H - 1; y >= 0; y--)
			fwrite(&px[(size_t) y * W * 4], 1, (size_t) W * 4, f);
		return fclose(f) == 0;
	}

	void run(bool batched, int frames, const char *pixels = nullptr)
	{
		for (int f = 0; f < frames; f++)
		{
			SDL_Event e;
			while (SDL_PollEvent(&e)) {}
			update();
			glClearColor(0, 0, 0, 1);
			glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			drawCalls = vertexCount = 0;
			if (batched)
				drawBatched();
			else
				drawPerDraw();
			if (pixels != nullptr && f == frames - 1 && !savePixels(pixels))
				fprintf(stderr, "cannot write %s\n", pixels);
			SDL_GL_SwapWindow(window);
			glFlush();
		}
	}
};

} // anonymous namespace

// Compares two frames of raw RGBA (as `pixels` writes them): exit status 0
// when every byte is the same, else the differing pixels, the largest
// difference of a channel and their bounding box.
int compare(const char *a, const char *b)
{
	auto load = [](const char *path, std::vector<uint8_t> &px) {
		FILE *f = fopen(path, "rb");
		px.assign((size_t) W * H * 4, 0);
		size_t n = f != nullptr ? fread(px.data(), 1, px.size(), f) : 0;
		bool more = f != nullptr && fgetc(f) != EOF;
		if (f != nullptr)
			fclose(f);
		if (n != px.size() || more)
			fprintf(stderr, "%s: not %dx%d RGBA pixels\n", path, W, H);
		return n == px.size() && !more;
	};
	std::vector<uint8_t> pa, pb;
	if (!load(a, pa) || !load(b, pb))
		return 2;
	size_t differ = 0;
	int maxdiff = 0, x0 = W, y0 = H, x1 = -1, y1 = -1;
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
		{
			const uint8_t *p = &pa[((size_t) y * W + x) * 4], *q = &pb[((size_t) y * W + x) * 4];
			int d = 0;
			for (int c = 0; c < 4; c++)
				d = std::max(d, std::abs((int) p[c] - (int) q[c]));
			if (d == 0)
				continue;
			++differ;
			maxdiff = std::max(maxdiff, d);
			x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
		}
	if (differ == 0)
		return 0;
	printf("%zu of %d pixels differ (largest channel difference %d) in x %d-%d, y %d-%d\n", differ, W * H, maxdiff,
	       x0, x1, y0, y1);
	return 1;
}

int main(int argc, char **argv)
{
	std::string mode = argc > 1 ? argv[1] : "count";
	if (mode == "compare" && argc == 4)
		return compare(argv[2], argv[3]);
	int frames = argc > 2 ? atoi(argv[2]) : 1;
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	Frame f;
	if (!f.open())
		return 1;
	if (mode == "count")
	{
		f.run(false, 1);
		printf("perdraw drawcalls=%zu vertices=%zu\n", f.drawCalls, f.vertexCount);
		f.run(true, 1);
		printf("batched drawcalls=%zu vertices=%zu\n", f.drawCalls, f.vertexCount);
		return 0;
	}
	if (mode == "pixels" && argc == 5)
	{
		// frame_probe pixels perdraw|batched FRAMES FILE; prints the renderer
		printf("%s\n", (const char *) glGetString(GL_RENDERER));
		f.run(std::string(argv[2]) == "batched", atoi(argv[3]), argv[4]);
		return 0;
	}
	f.run(mode == "batched", frames);
	return 0;
}
