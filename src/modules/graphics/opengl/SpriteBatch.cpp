/*
 * Keeps up to size sprites as four vertices each in a client copy and draws them with one indexed
 * call. Adding a sprite writes its transformed corners there and widens a record of what was
 * written. flush and draw hand that record to the buffer through commitWrites, then unmap it, so
 * the order is write, commit, unmap, bind. The count in next decides where an append lands, how
 * much is committed and what is drawn.
 */
#include "modules/graphics/opengl/SpriteBatch.h"
#include "modules/graphics/Matrix.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstring>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

// Client vertices plus the shared indices' share of one sprite.
const size_t SPRITE_MEMORY = SpriteBatch::SPRITE_BYTES + 6 * sizeof(uint32_t);

void checkSize(int size)
{
	// Tested before the cast below, which would turn a negative size into a huge unsigned one.
	if (size < 1)
		throw Exception("Invalid SpriteBatch size.");
	checkBufferSize((uint64_t) size, SPRITE_MEMORY, "SpriteBatch");
}

// What map() returns, without mapping: the batch maps before it writes.
char *clientCopy(GLBuffer &buffer)
{
	return const_cast<char *>(static_cast<const char *>(buffer.getData()));
}

} // anonymous namespace

SpriteBatch::SpriteBatch(Texture *texture, int size, Mesh::Usage usage)
	: texture(texture)
	, size(size)
{
	checkSize(size);

	quadIndices.reset(new QuadIndices((size_t) size));
	arrayBuffer.reset(new GLBuffer(SpriteBatch::SPRITE_BYTES * (size_t) size, nullptr, GL_ARRAY_BUFFER, Mesh::getGLBufferUsage(usage),
	                               GLBuffer::MAP_EXPLICIT_RANGE_MODIFY));
	// A raw pointer into arrayBuffer's storage, so it must be taken again whenever that buffer is
	// replaced, as setBufferSize does.
	clientVertices = clientCopy(*arrayBuffer);
}

SpriteBatch::~SpriteBatch()
{
}

void SpriteBatch::commitWrites()
{
	// With appendedFrom 2 and next 5, three sprites are handed over, starting at byte 2 *
	// SPRITE_BYTES. After clear(), next can be at or below appendedFrom, and no appended range is
	// left to hand over.
	if (appendedFrom < next)
		arrayBuffer->setMappedRangeModified((size_t) appendedFrom * SPRITE_BYTES,
		                                    (size_t) (next - appendedFrom) * SPRITE_BYTES);
	// Replacements share one span: replacing sprites 1 and 8 hands over everything from 1 through
	// 8.
	if (setBegin < setEnd)
		arrayBuffer->setMappedRangeModified(setBegin, setEnd - setBegin);
	forgetWrites();
}

void SpriteBatch::forgetWrites()
{
	appendedFrom = INT_MAX;
	setBegin = SIZE_MAX;
	setEnd = 0;
}

int SpriteBatch::addq(Quad *quad, float x, float y, float a, float sx, float sy, float ox, float oy, float kx, float ky, int index)
{
	// A quad can only replace a sprite in use.
	if ((index == -1 && next >= size) || index < -1 || index >= next)
		return -1;

	Matrix3 t(x, y, a, sx, sy, ox, oy, kx, ky);
	addv(quad->getVertices(), t, index == -1 ? next : index, index == -1);

	// next moves on only after the vertices are written; with next at 3, this returns 3 and leaves
	// 4.
	if (index == -1)
		return next++;
	return index;
}

void SpriteBatch::clear()
{
	// The vertices stay in the buffer and are overwritten by later appends. Texture, batch colour,
	// draw range and attached attributes are kept.
	next = 0;
	anyColored = false;
}

void SpriteBatch::flush()
{
	// Must come before the unmap: the next sprite written to an unmapped buffer resets the record
	// of writes.
	commitWrites();
	arrayBuffer->unmap();
}

void SpriteBatch::setTexture(Texture *newtexture)
{
	// Sprites already added keep the texture coordinates copied into them.
	texture.set(newtexture);
}

void SpriteBatch::setColor(const Color &c)
{
	if (!color)
		color.reset(new Color(c));
	else
		*color = c;
}

void SpriteBatch::setColor()
{
	// With no colour set, endSprite leaves the vertex colours copied from the source quad.
	color.reset();
}

void SpriteBatch::setBufferSize(int newsize)
{
	if (newsize < 1)
		throw Exception("Invalid SpriteBatch size.");
	if (newsize == size)
		return;
	checkSize(newsize);

	// Shrinking drops sprites from the end: 10 in use and a new size of 4 keep sprites 0 to 3.
	int newnext = std::min(next, newsize);
	size_t keep = SpriteBatch::SPRITE_BYTES * (size_t) newnext;

	const void *old = arrayBuffer->map();
	std::unique_ptr<GLBuffer> newbuffer(new GLBuffer(SpriteBatch::SPRITE_BYTES * (size_t) newsize, nullptr, arrayBuffer->getTarget(),
	                                                 arrayBuffer->getUsage(), GLBuffer::MAP_EXPLICIT_RANGE_MODIFY));
	// Both replacements are built before any member is reassigned, so an exception here leaves the
	// batch with its old buffers, size and count.
	std::unique_ptr<QuadIndices> newindices(new QuadIndices((size_t) newsize));

	if (keep > 0)
	{
		newbuffer->map();
		newbuffer->fill(0, keep, old);
	}

	// The kept sprites are marked written in the new buffer by fill.
	arrayBuffer = std::move(newbuffer);
	clientVertices = clientCopy(*arrayBuffer);
	forgetWrites();
	quadIndices = std::move(newindices);
	size = newsize;
	next = newnext;
}

void SpriteBatch::attachAttribute(const std::string &name, Mesh *mesh)
{
	if ((int64_t) mesh->getVertexCount() < (int64_t) size * 4)
		throw Exception("Mesh has too few vertices to be attached to this SpriteBatch (at least %d vertices are required)",
		                size * 4);

	int index = mesh->getAttributeIndex(name);
	if (index < 0)
		throw Exception("The specified mesh does not have a vertex attribute named '%s'", name.c_str());

	AttachedAttribute attrib;
	attrib.mesh.set(mesh);
	attrib.index = index;
	// Attaching under a name already in use replaces the earlier mesh.
	attachedAttributes[name] = attrib;
}

void SpriteBatch::setDrawRange(int min, int max)
{
	if (min < 0 || max < 0 || max < min)
		throw Exception("Invalid draw range.");
	rangeMin = min;
	rangeMax = max;
}

void SpriteBatch::setDrawRange()
{
	rangeMin = rangeMax = -1;
}

bool SpriteBatch::getDrawRange(int &min, int &max) const
{
	// min and max are left untouched when no range is set.
	if (rangeMin < 0 || rangeMax < 0)
		return false;
	min = rangeMin;
	max = rangeMax;
	return true;
}

void SpriteBatch::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	// Sprite batches draw from their own buffers, after what is batched before them.
	gl.endBatch();
	int first = 0, last = next - 1;
	if (rangeMin >= 0)
	{
		first = rangeMin;
		last = std::min(rangeMax, next - 1);
	}
	// With 5 sprites in use, range 2 to 10 draws 2 to 4, while range 6 to 9 draws nothing. An
	// empty batch has last at -1 and also stops here.
	if (first > last)
		return;

	OpenGL::TempDebugGroup debuggroup("SpriteBatch draw");

	OpenGL::TempTransform transform(gl, Matrix4(x, y, angle, sx, sy, ox, oy, kx, ky));

	gl.bindTexture((GLuint) (uintptr_t) texture->getHandle());

	uint32_t bits = OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_TEXCOORD;
	bool colored = color || anyColored;

	{
		// Pending writes go up first; a mapped buffer cannot be bound.
		commitWrites();
		arrayBuffer->unmap();
		// glVertexAttribPointer records the buffer bound at the time of the call, so this binding
		// can end before the draw.
		GLBuffer::Bind bind(*arrayBuffer);

		if (colored)
		{
			bits |= OpenGL::ATTRIBFLAG_COLOR;
			glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
			                      arrayBuffer->getPointer(offsetof(Vertex, r)));
		}
		glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), arrayBuffer->getPointer(offsetof(Vertex, x)));
		glVertexAttribPointer(OpenGL::ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
		                      arrayBuffer->getPointer(offsetof(Vertex, s)));
	}

	for (auto &kv : attachedAttributes)
	{
		Mesh *mesh = kv.second.mesh.get();
		// Checked again because setBufferSize may have raised size since the mesh was attached.
		if ((int64_t) mesh->getVertexCount() < (int64_t) size * 4)
			throw Exception("Mesh with attribute '%s' attached to this SpriteBatch has too few vertices", kv.first.c_str());

		int location = mesh->bindAttributeToShaderInput(kv.second.index, kv.first);
		// The mask has 32 bits; a location outside 0 to 31 would make the shift undefined.
		if (location >= 0 && location < 32)
			bits |= 1u << location;
	}

	gl.useVertexAttribArrays(bits);
	gl.prepareDraw();

	GLBuffer *indices = quadIndices->getBuffer();
	GLBuffer::Bind bind(*indices);
	// Both ends are included: sprites 2 to 4 give 3, and the offset below skips the indices of the
	// 2 sprites before them.
	size_t count = (size_t) (last - first + 1);
	gl.drawElements(GL_TRIANGLES, (GLsizei) quadIndices->getIndexCount(count), quadIndices->getType(count),
	                quadIndices->getPointer(quadIndices->getIndexCount((size_t) first) * quadIndices->getElementSize()));
}

} // opengl
} // graphics
} // voze
