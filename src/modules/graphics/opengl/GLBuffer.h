#pragma once

#include "modules/graphics/BufferSize.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"

#include <cstddef>
#include <cstdint>

namespace voze
{
namespace graphics
{
namespace opengl
{

// A vertex or index buffer object with a client-side copy of its contents:
// writes go to the copy first and are uploaded on unmap, and the copy
// rebuilds the buffer after a context loss.
class GLBuffer : public Volatile
{
public:
	enum MapFlags
	{
		MAP_EXPLICIT_RANGE_MODIFY = 0x01
	};

	// Binds on construction, unbinds on destruction.
	class Bind
	{
	public:
		explicit Bind(GLBuffer &buf) : buf(buf) { buf.bind(); }
		~Bind() { buf.unbind(); }

	private:
		GLBuffer &buf;
	};

	// Without a client copy (with a context), data (or nothing) goes
	// straight to GL and the buffer is as releaseClientCopy leaves it.
	GLBuffer(size_t size, const void *data, GLenum target, GLenum usage, uint32_t mapflags = 0,
	         bool clientCopy = true);
	// Writes bytes [offset, offset + size) of the contents into dst.
	typedef void (*Generator)(char *dst, size_t offset, size_t size);
	// Contents that are a function of the buffer alone (the quad index
	// pattern): no client copy is kept, the generator writes them again
	// whenever GL storage is made (at construction and after a context
	// loss), a slice at a time. Not to be mapped or filled.
	GLBuffer(size_t size, GLenum target, GLenum usage, Generator generator);
	~GLBuffer() override;

	void *map();
	void unmap();
	void setMappedRangeModified(size_t offset, size_t size);
	void fill(size_t offset, size_t size, const void *data);

	void bind();
	void unbind();

	// For large contents that their owner can write again (a Text lays its
	// text out again): once uploaded, the client copy is freed, so the
	// contents are held once, by GL. The next map or fill makes a new copy
	// whose bytes are undefined until written; a context loss leaves the
	// buffer undefined too. Does nothing while mapped or before the upload.
	void releaseClientCopy();
	bool hasClientCopy() const { return memoryMap != nullptr; }
	// For a buffer without a client copy: the whole GL store mapped for
	// writing, its contents discarded, or null where GL cannot map buffers.
	// unmapStore ends it (unbound), false when the contents were lost.
	void *mapStore();
	bool unmapStore();

	// Attribute and index pointers are offsets into the bound buffer.
	const void *getPointer(size_t offset) const { return reinterpret_cast<const void *>(offset); }

	size_t getSize() const { return size; }
	// The client copy, for reading back what was written.
	const void *getData() const { return memoryMap; }
	GLenum getTarget() const { return target; }
	GLenum getUsage() const { return usage; }
	GLuint getBufferName() const { return vbo; }
	bool isMapped() const { return mapped; }

	bool loadVolatile() override;
	void unloadVolatile() override;

private:
	// Uploads from, else the client copy when restoring, else nothing.
	bool load(bool restore, const void *from = nullptr);
	void uploadGenerated();
	void ensureClientCopy();
	void unmapStatic(size_t offset, size_t size);
	void unmapStream();

	bool isBound = false;
	bool mapped = false;
	size_t size;
	GLenum target;
	GLenum usage;
	GLuint vbo = 0;
	char *memoryMap = nullptr;
	size_t modifiedOffset = 0;
	size_t modifiedSize = 0;
	uint32_t mapFlags;
	Generator generator = nullptr;
};

// One index buffer, shared by every user, that draws runs of quads (four
// vertices each, as two triangles). It only ever grows. Its contents follow
// from its size, so they are held once, by GL, and made again after a
// context loss; client-side vertex arrays draw from it bound too.
class QuadIndices
{
public:
	explicit QuadIndices(size_t quadcount);
	QuadIndices(const QuadIndices &other);
	QuadIndices &operator=(const QuadIndices &other);
	~QuadIndices();

	size_t getSize() const { return size; }
	size_t getIndexCount(size_t quads) const { return quads * 6; }
	GLenum getType(size_t quads) const;
	size_t getElementSize() const { return elementSize; }
	GLBuffer *getBuffer() const { return indexBuffer; }
	const void *getPointer(size_t offset) const;
	// The indices of quads [first, first + count) as the shared buffer holds
	// them (its element size), written into dst.
	void copyIndices(void *dst, size_t first, size_t count) const;

	static const size_t MAX_QUADS = 178956970; // floor((2^32 - 1) / 24)

private:
	template <typename T>
	static void generate(char *dst, size_t offset, size_t bytes);

	size_t size;

	static size_t objectCount;
	static size_t maxSize;
	static size_t elementSize;
	static GLBuffer *indexBuffer;
};

} // opengl
} // graphics
} // voze
