/*
 * Moves vertex and index bytes from client memory into GL buffers and can make those buffers
 * again. Between map and unmap the caller writes to the client copy, and unmap uploads the marked
 * range or the whole of it. Buffer names come from load, which takes its bytes from a given
 * pointer, the client copy or a generator. QuadIndices uses the generator path: its objects share
 * one counted index buffer, replaced when a larger one is asked for and deleted with the last
 * object.
 */
#include "modules/graphics/opengl/GLBuffer.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace voze
{
namespace graphics
{
namespace opengl
{

GLBuffer::GLBuffer(size_t size, const void *data, GLenum target, GLenum usage, uint32_t mapflags, bool clientCopy)
	: size(size), target(target), usage(usage), mapFlags(mapflags)
{
	// Before a context exists this branch is skipped even if no copy was asked for, since the
	// bytes must be held somewhere until loadVolatile can upload them.
	if (!clientCopy && gl.isInitialized())
	{
		if (!load(false, data))
			throw Exception("Could not load vertex buffer (out of VRAM?)");
		return;
	}

	memoryMap = new (std::nothrow) char[size];
	if (memoryMap == nullptr)
		throw Exception("Out of memory.");

	if (data != nullptr)
		memcpy(memoryMap, data, size);

	if (gl.isInitialized() && !load(data != nullptr))
	{
		// A constructor that throws gets no destructor call, so the copy has to be freed here.
		delete[] memoryMap;
		memoryMap = nullptr;
		throw Exception("Could not load vertex buffer (out of VRAM?)");
	}
}

GLBuffer::GLBuffer(size_t size, GLenum target, GLenum usage, Generator generator)
	: size(size), target(target), usage(usage), mapFlags(0), generator(generator)
{
	if (gl.isInitialized() && !load(true))
		throw Exception("Could not load vertex buffer (out of VRAM?)");
}

GLBuffer::~GLBuffer()
{
	unloadVolatile();
	delete[] memoryMap;
}

void GLBuffer::ensureClientCopy()
{
	if (memoryMap != nullptr)
		return;
	memoryMap = new (std::nothrow) char[size];
	if (memoryMap == nullptr)
		throw Exception("Out of memory.");
}

void GLBuffer::releaseClientCopy()
{
	// With vbo 0 the client copy is the only place the contents exist, so it stays.
	if (mapped || vbo == 0)
		return;
	delete[] memoryMap;
	memoryMap = nullptr;
}

void *GLBuffer::mapStore()
{
	// A client copy rules this path out: writes straight to the store would leave the copy stale,
	// and a later restore would upload the old bytes.
	if (memoryMap != nullptr || mapped || vbo == 0 || !(gl.isGLES3() || gl.isDesktopGL(3, 0)))
		return nullptr;
	bind();
	void *p = glMapBufferRange(target, 0, (GLsizeiptr) size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
	if (p == nullptr)
		unbind();
	return p;
}

bool GLBuffer::unmapStore()
{
	bind();
	bool kept = glUnmapBuffer(target) == GL_TRUE;
	unbind();
	return kept;
}

void *GLBuffer::map()
{
	if (mapped)
		return memoryMap;
	ensureClientCopy();

	mapped = true;
	modifiedOffset = 0;
	modifiedSize = 0;
	return memoryMap;
}

void GLBuffer::unmapStatic(size_t offset, size_t size)
{
	if (size == 0)
		return;
	glBufferSubData(target, (GLintptr) offset, (GLsizeiptr) size, memoryMap + offset);
}

void GLBuffer::unmapStream()
{
	// Respecifying the whole store lets the driver hand out fresh storage
	// instead of waiting for draws that still read the old contents.
	glBufferData(target, (GLsizeiptr) size, memoryMap, usage);
}

void GLBuffer::unmap()
{
	if (!mapped)
		return;

	// Clamps the marked range to the buffer: with size 100, a range of 20 bytes at 90 becomes 10
	// bytes at 90. A range left empty uploads nothing.
	if (mapFlags & MAP_EXPLICIT_RANGE_MODIFY)
	{
		modifiedOffset = std::min(modifiedOffset, size - 1);
		modifiedSize = std::min(modifiedSize, size - modifiedOffset);
	}
	else
	{
		modifiedOffset = 0;
		modifiedSize = size;
	}

	mapped = false;

	if (vbo != 0)
	{
		// Leaves the binding as the caller had it: a buffer already bound stays bound, otherwise
		// it is unbound after the upload.
		bool wasbound = isBound;
		if (!isBound)
		{
			gl.forgetBatchBuffers();
			glBindBuffer(target, vbo);
			isBound = true;
		}

		if (modifiedSize > 0)
		{
			switch (usage)
			{
			case GL_STATIC_DRAW:
				unmapStatic(modifiedOffset, modifiedSize);
				break;
			case GL_STREAM_DRAW:
				unmapStream();
				break;
			case GL_DYNAMIC_DRAW:
			default:
				// For size 3000, a change of 1000 bytes or more replaces the whole store, while
				// 999 bytes are written in place.
				if (modifiedSize >= size / 3)
					unmapStream();
				else
					unmapStatic(modifiedOffset, modifiedSize);
				break;
			}
		}

		if (!wasbound)
			unbind();
	}

	modifiedOffset = 0;
	modifiedSize = 0;
}

void GLBuffer::setMappedRangeModified(size_t offset, size_t modifiedsize)
{
	if (!mapped || !(mapFlags & MAP_EXPLICIT_RANGE_MODIFY))
		return;

	if (modifiedSize == 0)
	{
		modifiedOffset = offset;
		modifiedSize = modifiedsize;
		return;
	}

	// Keeps one range covering both: 10 to 20 joined with 40 to 50 gives offset 10 and size 40, so
	// the untouched gap is uploaded too.
	size_t oldend = modifiedOffset + modifiedSize;
	modifiedOffset = std::min(modifiedOffset, offset);
	size_t newend = std::max(offset + modifiedsize, oldend);
	modifiedSize = newend - modifiedOffset;
}

void GLBuffer::fill(size_t offset, size_t datasize, const void *data)
{
	// Comparing with size - offset avoids the sum offset + datasize, which could wrap around and
	// pass the check.
	if (offset > size || datasize > size - offset)
		throw Exception("Buffer write out of range.");

	ensureClientCopy();
	memcpy(memoryMap + offset, data, datasize);

	// While mapped, the upload waits for unmap. Otherwise it happens now, into whichever buffer is
	// bound to target, so this one must be bound by the caller.
	if (mapped)
		setMappedRangeModified(offset, datasize);
	else if (vbo != 0)
		glBufferSubData(target, (GLintptr) offset, (GLsizeiptr) datasize, data);
}

void GLBuffer::bind()
{
	// Does nothing while mapped; unmap therefore clears the flag and makes its own binding.
	if (!mapped && vbo != 0)
	{
		// The draw batch keeps its buffers bound between batches.
		gl.forgetBatchBuffers();
		glBindBuffer(target, vbo);
		isBound = true;
	}
}

void GLBuffer::unbind()
{
	if (isBound)
		glBindBuffer(target, 0);
	isBound = false;
}

bool GLBuffer::loadVolatile()
{
	return load(true);
}

bool GLBuffer::load(bool restore, const void *from)
{
	if (!gl.isInitialized())
		return false;

	glGenBuffers(1, &vbo);
	bind();

	// Clears errors left by earlier calls, so the glGetError below reports on this upload alone.
	gl.drainErrors();
	if (generator != nullptr)
		uploadGenerated();
	else
		glBufferData(target, (GLsizeiptr) size, from != nullptr ? from : restore ? memoryMap : nullptr, usage);
	GLenum err = glGetError();

	unbind();

	if (err != GL_NO_ERROR)
	{
		// Resetting the name to 0 makes the other methods treat the buffer as not uploaded.
		glDeleteBuffers(1, &vbo);
		vbo = 0;
		return false;
	}
	return true;
}

void GLBuffer::uploadGenerated()
{
	// A whole number of periods of every pattern made this way (six indices
	// of two or four bytes), so each slice starts on a quad.
	const size_t SLICE = 24 * 4096;
	std::unique_ptr<char[]> slice(new (std::nothrow) char[std::min(size, SLICE)]);
	if (!slice)
	{
		// Reported as the GL error it would have been.
		glBufferData(target, (GLsizeiptr) size, nullptr, usage);
		return;
	}
	if (size <= SLICE)
	{
		generator(slice.get(), 0, size);
		glBufferData(target, (GLsizeiptr) size, slice.get(), usage);
		return;
	}
	// Storage is sized first, then filled in pieces. 10000 quads of 16-bit indices take 120000
	// bytes: one slice of 98304 (8192 quads), then 21696 (1808 quads).
	glBufferData(target, (GLsizeiptr) size, nullptr, usage);
	for (size_t offset = 0; offset < size; offset += SLICE)
	{
		size_t n = std::min(SLICE, size - offset);
		generator(slice.get(), offset, n);
		glBufferSubData(target, (GLintptr) offset, (GLsizeiptr) n, slice.get());
	}
}

void GLBuffer::unloadVolatile()
{
	// An unfinished map ends here, but its writes remain in the client copy, which load uploads
	// whole later. Without a context the name is just forgotten.
	mapped = false;
	if (vbo != 0 && gl.isInitialized())
		glDeleteBuffers(1, &vbo);
	vbo = 0;
	isBound = false;
}

size_t QuadIndices::objectCount = 0;
size_t QuadIndices::maxSize = 0;
size_t QuadIndices::elementSize = 0;
GLBuffer *QuadIndices::indexBuffer = nullptr;

template <typename T>
void QuadIndices::generate(char *dst, size_t offset, size_t bytes)
{
	// Offset and length are bytes and should be whole quads. For 16-bit indices, offset 24 gives
	// first = 2, so v starts at 8 and the quad is 8, 9, 10, 10, 9, 11.
	const size_t quadbytes = 6 * sizeof(T);
	size_t first = offset / quadbytes;
	size_t quads = bytes / quadbytes;
	T *inds = (T *) dst;
	for (size_t i = 0; i < quads; i++)
	{
		T v = (T) ((first + i) * 4);
		inds[i * 6 + 0] = v + 0;
		inds[i * 6 + 1] = v + 1;
		inds[i * 6 + 2] = v + 2;
		inds[i * 6 + 3] = v + 2;
		inds[i * 6 + 4] = v + 1;
		inds[i * 6 + 5] = v + 3;
	}
}

QuadIndices::QuadIndices(size_t quadcount) : size(quadcount)
{
	if (quadcount < 1 || quadcount > MAX_QUADS)
		throw Exception("Invalid number of quads.");

	if (indexBuffer == nullptr || quadcount > maxSize)
	{
		// 16383 quads have 65532 vertices and get 16-bit indices; 16384 have 65536 and get 32-bit
		// ones.
		bool shorts = 4 * quadcount <= 65535;
		size_t newelementsize = shorts ? sizeof(uint16_t) : sizeof(uint32_t);
		GLBuffer::Generator generator = shorts ? &generate<uint16_t> : &generate<uint32_t>;

		GLBuffer *newbuffer = nullptr;
		try
		{
			newbuffer = new GLBuffer(newelementsize * 6 * quadcount, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, generator);
		}
		catch (std::bad_alloc &)
		{
			throw Exception("Out of memory.");
		}

		// The old buffer goes only once the new one exists, so a failed allocation or upload
		// leaves the other users' indices intact.
		delete indexBuffer;
		indexBuffer = newbuffer;
		maxSize = quadcount;
		elementSize = newelementsize;
	}

	objectCount++;
}

QuadIndices::QuadIndices(const QuadIndices &other) : size(other.size)
{
	// Each copy counts as a user, because its destructor will take one off the count.
	objectCount++;
}

QuadIndices &QuadIndices::operator=(const QuadIndices &other)
{
	// The count stays the same: both objects were already counted when constructed.
	size = other.size;
	return *this;
}

QuadIndices::~QuadIndices()
{
	if (objectCount > 0)
		--objectCount;

	// Zeroing maxSize and elementSize with the buffer lets the next object start afresh, possibly
	// with 16-bit indices again.
	if (objectCount == 0)
	{
		delete indexBuffer;
		indexBuffer = nullptr;
		maxSize = 0;
		elementSize = 0;
	}
}

GLenum QuadIndices::getType(size_t quads) const
{
	// The type must describe the shared buffer's data: once it has grown to
	// 32-bit indices, small runs read it as 32-bit too.
	(void) quads;
	return elementSize == sizeof(uint16_t) ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

const void *QuadIndices::getPointer(size_t offset) const
{
	return indexBuffer->getPointer(offset);
}

void QuadIndices::copyIndices(void *dst, size_t first, size_t count) const
{
	// Quad numbers become byte offsets at six indices each. dst needs room for count * 6 elements
	// of the current element size, which may be wider than this object's own size would require.
	if (elementSize == sizeof(uint16_t))
		generate<uint16_t>((char *) dst, first * 6 * sizeof(uint16_t), count * 6 * sizeof(uint16_t));
	else if (elementSize == sizeof(uint32_t))
		generate<uint32_t>((char *) dst, first * 6 * sizeof(uint32_t), count * 6 * sizeof(uint32_t));
}

} // opengl
} // graphics
} // voze
