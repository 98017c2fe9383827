#pragma once

// The one object every drawing class talks to GL through: it loads the entry
// points, knows the context's versions, extensions and limits, caches the
// state the engine changes most, keeps the matrix stacks and counts work for
// voze.graphics.getStats.

#include "modules/graphics/Matrix.h"
#include "modules/graphics/Texture.h"

#include <glad/gl.h>

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

class OpenGL
{
public:
	struct Viewport
	{
		int x = 0, y = 0, w = 0, h = 0;

		bool operator==(const Viewport &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
		bool operator!=(const Viewport &o) const { return !(*this == o); }
	};

	// Vertex attribute slots, the same for every shader program.
	enum VertexAttribID
	{
		ATTRIB_POS = 0,
		ATTRIB_TEXCOORD,
		ATTRIB_COLOR,
		ATTRIB_CONSTANTCOLOR,
		ATTRIB_MAX_ENUM
	};

	enum VertexAttribFlags
	{
		ATTRIBFLAG_POS = 1 << ATTRIB_POS,
		ATTRIBFLAG_TEXCOORD = 1 << ATTRIB_TEXCOORD,
		ATTRIBFLAG_COLOR = 1 << ATTRIB_COLOR,
		ATTRIBFLAG_CONSTANTCOLOR = 1 << ATTRIB_CONSTANTCOLOR
	};

	// Pushes the top transform on construction and pops it on destruction.
	class TempTransform
	{
	public:
		explicit TempTransform(OpenGL &gl) : gl(gl) { gl.pushTransform(); }
		// Pushes the current transform times t, composed in one step.
		TempTransform(OpenGL &gl, const Matrix4 &t) : gl(gl) { gl.pushMatrix(gl.transformStack, affineMatrix(gl.getAffine(t))); }
		// The same for a drawable's transform; a plain move, the common
		// case, skips building and multiplying a matrix.
		TempTransform(OpenGL &gl, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);
		~TempTransform() { gl.popTransform(); }

	private:
		OpenGL &gl;
	};

	// Marks a region in GL debuggers when the driver supports debug markers.
	class TempDebugGroup
	{
	public:
		explicit TempDebugGroup(const char *name);
		~TempDebugGroup();

	private:
		bool active;
	};

	// A wide vertex of the draw batch: position already transformed, texture
	// coordinate, the drawable's own colour, and the constant colour
	// (setColor) of the draw it came from, which the shaders multiply in
	// exactly as when it is the attribute's current value. Most draws use
	// the narrow Vertex instead (20 bytes, the constant colour 1): those whose
	// own colours are white while the constant colour is a whole number of
	// 255ths (written into the colour bytes; never with gamma correction), or
	// whose constant colour is white.
	struct BatchVertex
	{
		float x, y;
		float s, t;
		uint8_t r, g, b, a;
		float cc[4];
	};

	enum BatchPrimitive
	{
		BATCH_TRIANGLES,
		BATCH_POINTS
	};

	// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
	struct Affine
	{
		float a, b, c, d, tx, ty;

		void apply(float x, float y, float &ox, float &oy) const
		{
			ox = a * x + c * y + tx;
			oy = b * x + d * y + ty;
		}
	};

	// The most vertices one batched draw call carries (16-bit indices).
	static constexpr size_t MAX_BATCH_VERTICES = 65536;
	static constexpr size_t MAX_BATCH_INDICES = 3 * MAX_BATCH_VERTICES;
	static constexpr size_t BATCH_GEOMETRY_VERTICES = 256;
	// Batches of at most this many vertices are drawn from client arrays.
	static constexpr size_t CLIENT_BATCH_VERTICES = 64;

	struct Stats
	{
		size_t textureMemory = 0;
		int drawCalls = 0;
		int framebufferBinds = 0;
		int shaderSwitches = 0;
		// Vertices drawn through the batch (benchmarks check their work with it).
		size_t batchedVertices = 0;
	};

	OpenGL();

	bool initContext();
	void setupContext();
	void deInitContext();
	bool isInitialized() const { return contextInitialized; }

	// Which kind of context this is, from the loader's version flags.
	bool isGLES() const { return gles; }
	bool isGLES3() const { return gles && GLAD_GL_ES_VERSION_3_0; }
	bool isDesktopGL(int major, int minor) const;

	// The matrix stacks. Every change of a matrix gives it a new version,
	// so equal versions mean equal matrices: whatever keeps a copy of one on
	// the GL side (a shader's uniforms, the fixed-function matrices) compares
	// versions instead of matrices. The only way to change the top of a
	// stack is through these functions; edit*() hands out the matrix for one
	// change, done before the next draw (it is already marked as changed).
	void pushTransform();
	void popTransform();
	const Matrix4 &getTransform() const { return transformStack.back().m; }
	Matrix4 &editTransform() { return edit(transformStack); }
	uint64_t getTransformVersion() const { return transformStack.back().version; }
	void pushProjection(const Matrix4 &m);
	void popProjection();
	const Matrix4 &getProjection() const { return projectionStack.back().m; }
	void setProjection(const Matrix4 &m)
	{
		flushBatch();
		edit(projectionStack) = m;
	}
	uint64_t getProjectionVersion() const { return projectionStack.back().version; }

	// Must be called right before every draw call.
	void prepareDraw();
	void drawArrays(GLenum mode, GLint first, GLsizei count);
	void drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);

	// Draws four corner vertices (triangle-strip order) with a texture, under
	// the current transform times t.
	void drawTexture(GLuint texture, const Matrix4 &t, const Vertex *vertices);
	// The same with a drawable's transform; a plain move, the common case,
	// builds no matrix (see TempTransform).
	void drawTexture(GLuint texture, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx,
	                 float ky, const Vertex *vertices);

	// Automatic batching. Draws of the current shader that can be merged
	// (its vertex stage is the default one, so pre-transformed positions
	// give the same result) write their vertices here; anything that would
	// make the pending vertices draw differently flushes them first (state
	// setters, canvas and shader switches, uniform sends, read-backs,
	// texture changes, every draw that does not go through the batch).
	// canBatch tells a drawer whether it may add n vertices at all.
	// Geometry of more than BATCH_GEOMETRY_VERTICES (a long line, a long
	// print) is drawn on its own from where it is: one call already carries
	// it, and copying it into the batch would cost more than the call saves.
	bool canBatch(size_t nvertices) const
	{
		return batchShaderOK && nvertices <= BATCH_GEOMETRY_VERTICES && contextInitialized;
	}
	// Room for nverts vertices and nidx indices of geometry drawn with the
	// texture on unit 0; base is the index of the first new vertex. Flushes
	// first when the texture, primitive or vertex format differs or the room
	// is not there.
	void *batchAdd(GLuint texture, BatchPrimitive prim, bool wide, size_t nverts, size_t nidx, uint16_t *&indices,
	               uint16_t &base)
	{
		if (texture != batchTexture || prim != batchPrimitive || wide != batchWide
		    || batchVertexCount + nverts > MAX_BATCH_VERTICES || batchIndexCount + nidx > MAX_BATCH_INDICES)
			startBatch(texture, prim, wide);
		base = (uint16_t) batchVertexCount;
		void *v = batchBytes + batchVertexCount * (wide ? sizeof(BatchVertex) : sizeof(Vertex));
		indices = batchIndices + batchIndexCount;
		batchVertexCount += nverts;
		batchIndexCount += nidx;
		return v;
	}
	Vertex *batchAddNarrow(GLuint texture, BatchPrimitive prim, size_t nverts, size_t nidx, uint16_t *&indices,
	                       uint16_t &base)
	{
		return (Vertex *) batchAdd(texture, prim, false, nverts, nidx, indices, base);
	}
	BatchVertex *batchAddWide(GLuint texture, BatchPrimitive prim, size_t nverts, size_t nidx, uint16_t *&indices,
	                          uint16_t &base)
	{
		return (BatchVertex *) batchAdd(texture, prim, true, nverts, nidx, indices, base);
	}
	// Whether geometry whose own colours are all white goes narrow (its
	// colour bytes are then getConstantColorBytes()), and whether coloured
	// geometry does (its colours as they are).
	bool whiteGoesNarrow() const { return constantColorExact; }
	bool coloredGoesNarrow() const { return constantColorWhite; }
	const uint8_t *getConstantColorBytes() const { return constantColorBytes; }
	// Geometry that may go narrow still goes wide into a wide batch of its
	// texture, rather than breaking it.
	bool useNarrow(bool ok, GLuint texture, BatchPrimitive prim) const
	{
		return ok && !(batchWide && batchVertexCount > 0 && texture == batchTexture && prim == batchPrimitive);
	}

	// Called after each batched draw: with batching switched off it is drawn
	// at once, through the same path.
	void batchDone()
	{
		if (!batchingEnabled)
			flushBatch();
	}
	void flushBatch()
	{
		if (batchVertexCount > 0)
			drawBatch();
	}
	// For drawers outside the batch, before they bind anything: flushes and
	// leaves GL as they expect it (no buffer bound, the constant colour as
	// the attribute's current value). Batches in a row skip that.
	void endBatch()
	{
		flushBatch();
		// The drawer points the attributes elsewhere.
		batchPointerFormat = -1;
		if (batchBuffersBound || constantSlotWhite)
			releaseBatchState();
	}
	// A GLBuffer bound or unbound the targets the batch keeps bound.
	void forgetBatchBuffers()
	{
		batchBuffersBound = false;
		batchPointerFormat = -1;
	}
	// The internal switch tests use to compare batched and unbatched frames.
	void setBatching(bool enable);
	bool isBatching() const { return batchingEnabled; }
	// Whether the current shader's draws may be batched (Shader::attach).
	void setBatchShader(bool ok)
	{
		if (!ok)
			flushBatch();
		batchShaderOK = ok;
	}
	// The top transform as a 2D affine transform, alone or times a
	// drawable's transform.
	Affine getAffine() const;
	Affine getAffine(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) const;
	Affine getAffine(const Matrix4 &t) const;
	static Matrix4 affineMatrix(const Affine &a);
	// The constant colour every draw multiplies in (setColor, linear and
	// 0-1). Batched vertices carry it; unbatched draws read it as the
	// attribute's current value.
	// bytes, when given, are the colour as whole 255ths (r = bytes[0] / 255
	// and so on, without gamma correction).
	void setConstantColor(float r, float g, float b, float a, const uint8_t *bytes);
	const float *getConstantColor() const { return constantColor; }
	// Writes the four corner vertices of a textured quad into the batch.
	void batchQuad(GLuint texture, const Affine &m, const Vertex *v);
	// draw(texture, x, y), the most common call of all, written straight
	// into a narrow batch (the arithmetic of getAffine's plain move). False
	// when it cannot go that way; the caller then takes the general path.
	bool batchQuadAt(GLuint texture, float x, float y, const Vertex *v)
	{
		if (!canBatch(4) || !useNarrow(constantColorExact, texture, BATCH_TRIANGLES))
			return false;
		const float *e = transformStack.back().m.getElements();
		const Affine m { e[0], e[1], e[4], e[5], e[12] + (e[0] * x + e[4] * y), e[13] + (e[1] * x + e[5] * y) };
		writeNarrowQuad(texture, m, v);
		return true;
	}
	// The same with a drawable's whole transform.
	bool batchQuadTransformed(GLuint texture, float x, float y, float angle, float sx, float sy, float ox, float oy,
	                          float kx, float ky, const Vertex *v)
	{
		if (!canBatch(4) || !useNarrow(constantColorExact, texture, BATCH_TRIANGLES))
			return false;
		writeNarrowQuad(texture, getAffine(x, y, angle, sx, sy, ox, oy, kx, ky), v);
		return true;
	}
	void writeNarrowQuad(GLuint texture, const Affine &m, const Vertex *v)
	{
		uint16_t *idx;
		uint16_t base;
		// The batch's array never holds a drawable's own vertices.
		Vertex *__restrict o = batchAddNarrow(texture, BATCH_TRIANGLES, 4, 6, idx, base);
		const Vertex *__restrict src = v;
		uint32_t color;
		memcpy(&color, constantColorBytes, 4);
		if (m.a == 1.0f && m.b == 0.0f && m.c == 0.0f && m.d == 1.0f)
		{
			// Only moved (no rotation or scale anywhere): the sums apply
			// gives (1 * x + 0 * y + tx), without the products.
			for (int i = 0; i < 4; i++)
			{
				o[i].x = src[i].x + m.tx;
				o[i].y = src[i].y + m.ty;
				memcpy(&o[i].s, &src[i].s, 8);
				memcpy(&o[i].r, &color, 4);
			}
		}
		else
		{
			for (int i = 0; i < 4; i++)
			{
				m.apply(src[i].x, src[i].y, o[i].x, o[i].y);
				memcpy(&o[i].s, &src[i].s, 8);
				memcpy(&o[i].r, &color, 4);
			}
		}
		quadIndices(idx, base);
		batchDone();
	}
	// The two triangles of four corners in triangle-strip order (top-left,
	// bottom-left, top-right, bottom-right), as the strip draws them.
	// Runs of quads: base, +1, +2, +2, +1, +3 as two little-endian words
	// (every target is little-endian), and what moves them on to the next
	// quad (base + 3 < 65536).
	struct QuadIndexRun
	{
		uint64_t a;
		uint32_t b;
		explicit QuadIndexRun(uint16_t base)
		    : a(0x0002000200010000ull + base * 0x0001000100010001ull), b(0x00030001u + base * 0x00010001u)
		{
		}
		void write(uint16_t *idx)
		{
			memcpy(idx, &a, 8);
			memcpy(idx + 4, &b, 4);
			a += 0x0004000400040004ull;
			b += 0x00040004u;
		}
	};
	// One quad's.
	static void quadIndices(uint16_t *idx, uint16_t base) { QuadIndexRun(base).write(idx); }
	// drawTexture through the batch when the current shader allows it.
	void drawTextureBatched(GLuint texture, float x, float y, float angle, float sx, float sy, float ox, float oy,
	                        float kx, float ky, const Vertex *v)
	{
		if (canBatch(4))
			batchQuad(texture, getAffine(x, y, angle, sx, sy, ox, oy, kx, ky), v);
		else
			drawTexture(texture, x, y, angle, sx, sy, ox, oy, kx, ky, v);
	}
	void drawTextureBatched(GLuint texture, const Matrix4 &t, const Vertex *v);

	// Enables exactly the attribute slots whose bits are set. Inline: the
	// slots rarely change between draws.
	void useVertexAttribArrays(uint32_t arraybits)
	{
		if (arraybits != enabledAttribArrays)
			changeVertexAttribArrays(arraybits);
	}

	void setViewport(const Viewport &v);
	Viewport getViewport() const { return viewport; }

	// The rectangle is in top-left-origin pixels of the current target.
	void setScissor(const Viewport &v);
	Viewport getScissor() const { return scissor; }

	void setPointSize(float size);
	float getPointSize() const { return pointSize; }

	void setFramebufferSRGB(bool enable);
	bool hasFramebufferSRGB() const { return framebufferSRGBEnabled; }

	void bindFramebuffer(GLenum target, GLuint framebuffer);
	// counted: whether this is a shader switch in the frame's statistics.
	void useProgram(GLuint program, bool counted = true);
	// A switch to a shader whose program is made later (Shader).
	void countShaderSwitch()
	{
		flushBatch();
		++stats.shaderSwitches;
	}

	// The framebuffer that stands for the screen, read when the context was
	// made (never assumed to be 0).
	GLuint getDefaultFBO() const { return defaultFBO; }
	GLuint getDefaultTexture() const { return defaultTexture; }

	void setTextureUnit(int textureunit);
	// Inline for the common case, the texture already bound.
	void bindTexture(GLuint texture)
	{
		if (boundTextures.empty() || texture != boundTextures[curTextureUnit])
			changeTexture(texture);
	}
	void bindTextureToUnit(GLuint texture, int textureunit, bool restoreprev);
	void deleteTexture(GLuint texture);
	GLuint getBoundTexture(int unit) const;
	int getTextureUnit() const { return curTextureUnit; }

	// Apply to the texture bound on the current unit. setTextureFilter writes
	// the anisotropy it could use back into f.
	void setTextureFilter(Texture::Filter &f);
	void setTextureWrap(const Texture::Wrap &w);
	// The wrap a texture of this size can have here: ES 2 without the npot
	// extension clamps non-power-of-two textures, and clamp-to-zero falls back
	// to clamp where unsupported. Returns false when the wish was changed by
	// the first rule.
	bool fitTextureWrap(Texture::Wrap &w, int width, int height) const;
	bool isES2Only() const { return isGLES() && !isGLES3(); }
	GLint getGLWrapMode(Texture::WrapMode wmode) const;
	bool isClampZeroTextureWrapSupported() const;

	int getMaxTextureSize() const { return maxTextureSize; }
	int getMaxRenderTargets() const { return maxRenderTargets; }
	int getMaxRenderbufferSamples() const { return maxRenderbufferSamples; }
	int getMaxTextureUnits() const { return maxTextureUnits; }
	float getMaxPointSize() const { return maxPointSize; }
	float getMaxAnisotropy() const { return maxAnisotropy; }

	void updateTextureMemorySize(size_t oldsize, size_t newsize);
	const Stats &getStats() const { return stats; }
	void resetFrameStats();

	// Reads and discards every pending GL error.
	void drainErrors();

	void setDebug(bool enable);

	static const char *errorString(GLenum errorcode);
	static const char *debugSeverityString(GLenum severity);
	static const char *debugSourceString(GLenum source);
	static const char *debugTypeString(GLenum type);

private:
	void changeVertexAttribArrays(uint32_t arraybits);
	void startBatch(GLuint texture, BatchPrimitive prim, bool wide);
	void releaseBatchState();
	// Flushes from code that has bound a texture to change it.
	void flushBatchKeepingTexture();
	void drawBatch();
	void createBatchBuffers();
	void changeTexture(GLuint texture);
	void drawTextureQuad(GLuint texture, const Vertex *vertices);
	void initOpenGLFunctions();
	void initMaxValues();
	void initMatrices();
	void createDefaultTexture();

	bool contextInitialized = false;
	bool gles = false;

	struct VersionedMatrix
	{
		Matrix4 m;
		uint64_t version;
	};

	// One counter for both stacks and for every context, so that a version
	// is never given to two different matrices; 0 is never given and stands
	// for "nothing sent yet".
	uint64_t newVersion() { return ++lastVersion; }
	Matrix4 &edit(std::vector<VersionedMatrix> &stack)
	{
		stack.back().version = newVersion();
		return stack.back().m;
	}
	void pushMatrix(std::vector<VersionedMatrix> &stack, const Matrix4 &m) { stack.push_back({ m, newVersion() }); }

	uint64_t lastVersion = 0;
	// The identity transform batched draws are made under: one version for
	// all of them, so that a shader uploads it once.
	uint64_t identityVersion = 0;
	std::vector<VersionedMatrix> transformStack;
	std::vector<VersionedMatrix> projectionStack;
	// What the fixed-function matrices of desktop GL hold.
	uint64_t sentProjectionVersion = 0;
	uint64_t sentTransformVersion = 0;

	float maxAnisotropy = 1.0f;
	int maxTextureSize = 0;
	int maxRenderTargets = 1;
	int maxRenderbufferSamples = 0;
	int maxTextureUnits = 1;
	float maxPointSize = 1.0f;

	std::vector<GLuint> boundTextures;
	int curTextureUnit = 0;
	uint32_t enabledAttribArrays = 0;
	Viewport viewport;
	Viewport scissor;
	float pointSize = 1.0f;
	bool framebufferSRGBEnabled = false;
	GLuint defaultTexture = 0;
	GLuint defaultFBO = 0;

	Stats stats;

	float constantColor[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
	uint8_t constantColorBytes[4] = { 255, 255, 255, 255 };
	bool constantColorExact = true;
	bool constantColorWhite = true;

	bool batchingEnabled = true;
	bool batchShaderOK = false;
	GLuint batchTexture = 0;
	BatchPrimitive batchPrimitive = BATCH_TRIANGLES;
	bool batchWide = false;
	bool batchBuffersBound = false;
	int batchPointerFormat = -1;
	// The constant-colour slot holds white for narrow batches.
	bool constantSlotWhite = false;
	size_t batchVertexCount = 0;
	size_t batchIndexCount = 0;
	// Left uninitialised (new T[n], not a zero-filling vector): the 2.3 MB
	// stay untouched, and cost no page faults or resident memory, until a
	// batch writes them.
	std::unique_ptr<BatchVertex[]> batchVertexStore;
	std::unique_ptr<uint16_t[]> batchIndexStore;
	unsigned char *batchBytes = nullptr;
	uint16_t *batchIndices = nullptr;
	GLuint batchVertexBuffer = 0;
	GLuint batchIndexBuffer = 0;
};

// Inline: every batched draw composes its transform here.
inline OpenGL::Affine OpenGL::getAffine(float x, float y, float angle, float sx, float sy, float ox, float oy,
                                        float kx, float ky) const
{
	const float *e = transformStack.back().m.getElements();
	Affine t { e[0], e[1], e[4], e[5], e[12], e[13] };
	if (angle == 0.0f && sx == 1.0f && sy == 1.0f && ox == 0.0f && oy == 0.0f && kx == 0.0f && ky == 0.0f)
	{
		t.tx += t.a * x + t.c * y;
		t.ty += t.b * x + t.d * y;
		return t;
	}

	// The drawable's transform (translate, rotate, scale, shear, then the
	// origin offset), as Matrix4::setTransformation builds it.
	float c = 1.0f, s = 0.0f;
	if (angle != 0.0f)
	{
		c = cosf(angle);
		s = sinf(angle);
	}
	float m0 = c * sx - ky * s * sy;
	float m1 = s * sx + ky * c * sy;
	float m4 = kx * c * sx - s * sy;
	float m5 = kx * s * sx + c * sy;
	float m12 = x - ox * m0 - oy * m4;
	float m13 = y - ox * m1 - oy * m5;

	Affine r;
	r.a = t.a * m0 + t.c * m1;
	r.b = t.b * m0 + t.d * m1;
	r.c = t.a * m4 + t.c * m5;
	r.d = t.b * m4 + t.d * m5;
	r.tx = t.a * m12 + t.c * m13 + t.tx;
	r.ty = t.b * m12 + t.d * m13 + t.ty;
	return r;
}

// The process-wide instance; the graphics module resets it when it is made.
extern OpenGL gl;

} // opengl
} // graphics
} // voze
