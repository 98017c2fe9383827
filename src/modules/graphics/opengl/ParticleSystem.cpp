/*
 * Turns the live particles into textured quads on the CPU and draws them with one indexed call.
 * The constructors and setBufferSize go through createVertices, which sizes the vertex array and
 * the quad indices together. Each draw walks the particle list from pHead, rewrites the front of
 * that array and points GL at it.
 */
#include "modules/graphics/opengl/ParticleSystem.h"
#include "modules/graphics/Matrix.h"
#include "common/Exception.h"

#include <new>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

// trunc(c * 255) in a byte (its low 8 bits).
uint8_t colorByte(float c)
{
	float v = c * 255.0f;
	// NaN fails both comparisons and gives 0 too; converting a float outside the int32_t range
	// would be undefined.
	if (!(v > -2.0e9f && v < 2.0e9f))
		return 0;
	// Values past 1 wrap instead of clamping: 1.5 gives 382.5, truncated to 382, stored as 126.
	return (uint8_t) (int32_t) v;
}

} // anonymous namespace

ParticleSystem::ParticleSystem(Texture *texture, uint32_t size)
	: graphics::ParticleSystem(texture, size)
{
	createVertices(size);
}

ParticleSystem::ParticleSystem(const ParticleSystem &p)
	: graphics::ParticleSystem(p)
{
	// The copy gets its own zeroed vertices; they hold no quads until its first draw.
	createVertices(p.getBufferSize());
}

ParticleSystem::~ParticleSystem()
{
}

void ParticleSystem::createVertices(uint32_t size)
{
	// Held locally until the vertex array is ready, so a throw leaves the old quadIndices in
	// place.
	std::unique_ptr<QuadIndices> indices(new QuadIndices(size));
	try
	{
		particleVerts.assign((size_t) size * 4, Vertex());
	}
	catch (const std::bad_alloc &)
	{
		throw Exception("Out of memory.");
	}
	quadIndices = std::move(indices);
}

ParticleSystem *ParticleSystem::clone()
{
	return new ParticleSystem(*this);
}

void ParticleSystem::setBufferSize(uint32_t size)
{
	graphics::ParticleSystem::setBufferSize(size);
	createVertices(size);
}

void ParticleSystem::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	gl.endBatch();
	uint32_t count = getCount();
	if (count == 0 || texture.get() == nullptr || pMem == nullptr || particleVerts.size() < (size_t) count * 4)
		return;

	OpenGL::TempDebugGroup debuggroup("ParticleSystem draw");

	OpenGL::TempTransform transform(gl, Matrix4(x, y, angle, sx, sy, ox, oy, kx, ky));

	Vertex *out = particleVerts.data();
	// List order is draw order, so later particles blend over earlier ones.
	for (const Particle *p = pHead; p != nullptr; p = p->next)
	{
		const Vertex *src = getParticleVertices(p);
		Matrix3 t(p->position.x, p->position.y, p->angle, p->size, p->size, offset.x, offset.y, 0.0f, 0.0f);

		Vertex c;
		c.r = colorByte(p->color.r);
		c.g = colorByte(p->color.g);
		c.b = colorByte(p->color.b);
		c.a = colorByte(p->color.a);

		for (int i = 0; i < 4; i++)
		{
			out[i].s = src[i].s;
			out[i].t = src[i].t;
			out[i].r = c.r;
			out[i].g = c.g;
			out[i].b = c.b;
			out[i].a = c.a;
		}
		t.transform(out, src, 4);
		out += 4;
	}

	gl.bindTexture((GLuint) (uintptr_t) texture->getHandle());
	gl.prepareDraw();
	gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_TEXCOORD | OpenGL::ATTRIBFLAG_COLOR);

	const Vertex *v = particleVerts.data();
	glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &v[0].x);
	glVertexAttribPointer(OpenGL::ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &v[0].s);
	// GL_TRUE maps bytes 0 to 255 onto 0.0 to 1.0.
	glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), &v[0].r);

	// The binding must last through drawElements, which reads its indices from this buffer.
	GLBuffer::Bind bind(*quadIndices->getBuffer());
	gl.drawElements(GL_TRIANGLES, (GLsizei) quadIndices->getIndexCount(count), quadIndices->getType(count),
	                quadIndices->getPointer(0));
}

} // opengl
} // graphics
} // voze
