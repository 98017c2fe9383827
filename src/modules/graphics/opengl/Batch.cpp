// The draw batch of OpenGL: consecutive draws that share a texture and a
// primitive are written, already transformed, into one client array and drawn
// with one call from a streamed vertex buffer when anything else happens.

#include "modules/graphics/opengl/OpenGL.h"
#include "modules/graphics/opengl/Shader.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace voze
{
namespace graphics
{
namespace opengl
{

static_assert(sizeof(OpenGL::BatchVertex) == 36, "BatchVertex must be tightly packed");

void OpenGL::createBatchBuffers()
{
	// The client arrays outlive contexts; the GL buffers are made per context.
	if (!batchVertexStore)
	{
		batchVertexStore.reset(new BatchVertex[MAX_BATCH_VERTICES]);
		batchIndexStore.reset(new uint16_t[MAX_BATCH_INDICES]);
	}
	batchBytes = (unsigned char *) batchVertexStore.get();
	batchIndices = batchIndexStore.get();
	batchVertexCount = 0;
	batchIndexCount = 0;
	batchTexture = 0;
	batchBuffersBound = false;
	batchPointerFormat = -1;
	constantSlotWhite = false;

	glGenBuffers(1, &batchVertexBuffer);
	glGenBuffers(1, &batchIndexBuffer);
}

void OpenGL::setBatching(bool enable)
{
	flushBatch();
	batchingEnabled = enable;
}

void OpenGL::startBatch(GLuint texture, BatchPrimitive prim, bool wide)
{
	flushBatch();
	batchTexture = texture;
	batchPrimitive = prim;
	batchWide = wide;
}

void OpenGL::drawBatch()
{
	// Taken first: what this draw calls (uniform uploads switch programs)
	// must find nothing pending.
	size_t nverts = batchVertexCount;
	size_t nindices = batchIndexCount;
	batchVertexCount = 0;
	batchIndexCount = 0;

	TempDebugGroup debuggroup("Batch draw");
	stats.batchedVertices += nverts;

	size_t vsize = batchWide ? sizeof(BatchVertex) : sizeof(Vertex);
	// A few vertices (a batch broken by every draw) are drawn from the
	// client arrays, as single draws always were: a buffer respecified for
	// each costs the driver more than copying them. Larger batches stream
	// through buffers, which stay bound from one batch to the next; whatever
	// draws otherwise calls endBatch first, and GLBuffer says when it
	// rebinds. The client arrays start at the beginning of far larger
	// stores, so drivers that read past a client array's end stay inside.
	bool client = nverts <= CLIENT_BATCH_VERTICES;
	const char *vbase = nullptr;
	const void *ibase = nullptr;
	if (client)
	{
		if (batchBuffersBound)
		{
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
			batchBuffersBound = false;
			batchPointerFormat = -1;
		}
		vbase = (const char *) batchBytes;
		ibase = batchIndices;
	}
	else
	{
		if (!batchBuffersBound)
		{
			glBindBuffer(GL_ARRAY_BUFFER, batchVertexBuffer);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIndexBuffer);
			batchBuffersBound = true;
			batchPointerFormat = -1;
		}
		// Orphans the storage the GPU may still read and uploads in one call.
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) (nverts * vsize), batchBytes, GL_STREAM_DRAW);
	}

	bindTextureToUnit(batchTexture, 0, true);

	static_assert(offsetof(BatchVertex, s) == offsetof(Vertex, s) && offsetof(BatchVertex, r) == offsetof(Vertex, r),
	              "both vertex formats start alike");
	if (batchWide)
		useVertexAttribArrays(ATTRIBFLAG_POS | ATTRIBFLAG_TEXCOORD | ATTRIBFLAG_COLOR | ATTRIBFLAG_CONSTANTCOLOR);
	else
	{
		// The constant colour is in the colour bytes, or white.
		useVertexAttribArrays(ATTRIBFLAG_POS | ATTRIBFLAG_TEXCOORD | ATTRIBFLAG_COLOR);
		if (!constantSlotWhite)
		{
			glVertexAttrib4f(ATTRIB_CONSTANTCOLOR, 1.0f, 1.0f, 1.0f, 1.0f);
			constantSlotWhite = true;
		}
	}
	int format = (batchWide ? 1 : 0) + (client ? 2 : 0);
	if (format != batchPointerFormat)
	{
		const GLsizei stride = (GLsizei) vsize;
		glVertexAttribPointer(ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, stride, vbase + offsetof(Vertex, x));
		glVertexAttribPointer(ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, stride, vbase + offsetof(Vertex, s));
		glVertexAttribPointer(ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, vbase + offsetof(Vertex, r));
		if (batchWide)
			glVertexAttribPointer(ATTRIB_CONSTANTCOLOR, 4, GL_FLOAT, GL_FALSE, stride, vbase + offsetof(BatchVertex, cc));
		batchPointerFormat = format;
	}

	// Positions are final: the shader sees the identity transform, under a
	// version of its own so that it is uploaded only when it was not there.
	transformStack.push_back({ Matrix4(), identityVersion });
	prepareDraw();

	if (batchPrimitive == BATCH_POINTS)
		drawArrays(GL_POINTS, 0, (GLsizei) nverts);
	else
	{
		if (!client)
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (nindices * sizeof(uint16_t)), batchIndices,
			             GL_STREAM_DRAW);
		drawElements(GL_TRIANGLES, (GLsizei) nindices, GL_UNSIGNED_SHORT, ibase);
	}

	transformStack.pop_back();
}

void OpenGL::releaseBatchState()
{
	if (batchBuffersBound)
	{
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		batchBuffersBound = false;
		batchPointerFormat = -1;
	}
	if (constantSlotWhite)
	{
		constantSlotWhite = false;
		if (!(enabledAttribArrays & ATTRIBFLAG_CONSTANTCOLOR))
			glVertexAttrib4fv(ATTRIB_CONSTANTCOLOR, constantColor);
	}
}

void OpenGL::flushBatchKeepingTexture()
{
	if (batchVertexCount == 0)
		return;
	GLuint prev = boundTextures.empty() ? 0 : boundTextures[0];
	drawBatch();
	if (prev != batchTexture)
		bindTextureToUnit(prev, 0, true);
}

OpenGL::Affine OpenGL::getAffine() const
{
	const float *e = transformStack.back().m.getElements();
	return { e[0], e[1], e[4], e[5], e[12], e[13] };
}

OpenGL::Affine OpenGL::getAffine(const Matrix4 &m) const
{
	const float *e = transformStack.back().m.getElements();
	const float *f = m.getElements();
	Affine t { e[0], e[1], e[4], e[5], e[12], e[13] };
	Affine r;
	r.a = t.a * f[0] + t.c * f[1];
	r.b = t.b * f[0] + t.d * f[1];
	r.c = t.a * f[4] + t.c * f[5];
	r.d = t.b * f[4] + t.d * f[5];
	r.tx = t.a * f[12] + t.c * f[13] + t.tx;
	r.ty = t.b * f[12] + t.d * f[13] + t.ty;
	return r;
}

void OpenGL::drawTextureBatched(GLuint texture, const Matrix4 &t, const Vertex *v)
{
	if (canBatch(4))
		batchQuad(texture, getAffine(t), v);
	else
		drawTexture(texture, t, v);
}

void OpenGL::setConstantColor(float r, float g, float b, float a, const uint8_t *bytes)
{
	constantColor[0] = r;
	constantColor[1] = g;
	constantColor[2] = b;
	constantColor[3] = a;
	constantColorWhite = r == 1.0f && g == 1.0f && b == 1.0f && a == 1.0f;
	constantColorExact = constantColorWhite || bytes != nullptr;
	if (constantColorWhite)
		memset(constantColorBytes, 255, 4);
	else if (bytes != nullptr)
		memcpy(constantColorBytes, bytes, 4);
	// While the batch's array feeds the slot, or the slot holds white for
	// narrow batches, the value is set when the batch ends
	// (changeVertexAttribArrays, releaseBatchState).
	if (contextInitialized && !constantSlotWhite && !(enabledAttribArrays & ATTRIBFLAG_CONSTANTCOLOR))
		glVertexAttrib4f(ATTRIB_CONSTANTCOLOR, r, g, b, a);
}

void OpenGL::batchQuad(GLuint texture, const Affine &m, const Vertex *v)
{
	// Texture corners are white: narrow whenever the constant colour fits.
	if (useNarrow(constantColorExact, texture, BATCH_TRIANGLES))
	{
		writeNarrowQuad(texture, m, v);
		return;
	}
	uint16_t *idx;
	uint16_t base;
	BatchVertex *o = batchAddWide(texture, BATCH_TRIANGLES, 4, 6, idx, base);
	for (int i = 0; i < 4; i++)
	{
		m.apply(v[i].x, v[i].y, o[i].x, o[i].y);
		o[i].s = v[i].s;
		o[i].t = v[i].t;
		memcpy(&o[i].r, &v[i].r, 4);
		memcpy(o[i].cc, constantColor, sizeof(constantColor));
	}
	quadIndices(idx, base);
	batchDone();
}

} // opengl
} // graphics
} // voze
