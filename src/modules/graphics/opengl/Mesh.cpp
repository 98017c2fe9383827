/*
 * Stores vertices in a GL buffer, lets callers edit them by vertex or by attribute, and draws them
 * with an optional vertex map, range and texture. The constructors first fix the packed layout,
 * and later byte offsets are computed from its sizes and stride. Writes go through the buffer's
 * mapping and mark the changed bytes; the unmapping comes later, in flush, in unmapVertexData or
 * when an attribute is bound for drawing. draw walks a table keyed by attribute name, whose
 * entries point at this mesh or at other meshes it retains, then checks that those others are long
 * enough before it calls GL.
 */
#include "modules/graphics/opengl/Mesh.h"
#include "modules/graphics/opengl/Shader.h"
#include "modules/graphics/Matrix.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

// These three tables serve the getConstant overloads at the end, in both directions: from a name
// to its enum value and back.
StringMap<Mesh::Usage, Mesh::USAGE_MAX_ENUM>::Entry usageEntries[] = {
	{ "stream", Mesh::USAGE_STREAM },
	{ "dynamic", Mesh::USAGE_DYNAMIC },
	{ "static", Mesh::USAGE_STATIC },
};
StringMap<Mesh::Usage, Mesh::USAGE_MAX_ENUM> usages(usageEntries);

StringMap<Mesh::DrawMode, Mesh::DRAWMODE_MAX_ENUM>::Entry drawModeEntries[] = {
	{ "fan", Mesh::DRAWMODE_FAN },
	{ "strip", Mesh::DRAWMODE_STRIP },
	{ "triangles", Mesh::DRAWMODE_TRIANGLES },
	{ "points", Mesh::DRAWMODE_POINTS },
};
StringMap<Mesh::DrawMode, Mesh::DRAWMODE_MAX_ENUM> drawModes(drawModeEntries);

StringMap<Mesh::DataType, Mesh::DATA_MAX_ENUM>::Entry dataTypeEntries[] = {
	{ "byte", Mesh::DATA_BYTE },
	{ "float", Mesh::DATA_FLOAT },
};
StringMap<Mesh::DataType, Mesh::DATA_MAX_ENUM> dataTypes(dataTypeEntries);

// Vertex map entries are 16-bit while every vertex index fits.
size_t elementSizeFor(size_t vertexcount)
{
	// Must use the same limit as getGLDataTypeFromMax, or a draw would read the map in the wrong
	// width. With 65535 vertices the highest index is 65534 and fits in 16 bits; from 65536
	// vertices on, entries take 32.
	return vertexcount < 65536 ? sizeof(uint16_t) : sizeof(uint32_t);
}

} // anonymous namespace

Mesh::Mesh(const std::vector<AttribFormat> &format, const void *data, size_t datasize, DrawMode mode, Usage usage)
	: vertexFormat(format)
	, drawMode(mode)
{
	// Both helpers run before anything divides by vertexStride, which calculateAttributeSizes has
	// then proved to be non-zero.
	setupAttachedAttributes();
	calculateAttributeSizes();

	// The division drops a partial vertex at the end from the count: 50 bytes at a stride of 20
	// give 2 vertices.
	vertexCount = datasize / vertexStride;
	elementDataType = getGLDataTypeFromMax(vertexCount);

	// Data shorter than one vertex, or none at all, ends here. A constructed mesh therefore has at
	// least one vertex, which draw relies on when it computes count - 1.
	if (vertexCount == 0)
		throw Exception("Data size is too small for specified vertex attribute formats.");

	vbo.reset(new GLBuffer(datasize, data, GL_ARRAY_BUFFER, getGLBufferUsage(usage), GLBuffer::MAP_EXPLICIT_RANGE_MODIFY));
	// Room for exactly one vertex, handed out by getVertexScratchBuffer.
	vertexScratchBuffer.assign(vertexStride, 0);
}

Mesh::Mesh(const std::vector<AttribFormat> &format, int vertexcount, DrawMode mode, Usage usage)
	: vertexFormat(format)
	, drawMode(mode)
{
	setupAttachedAttributes();
	calculateAttributeSizes();

	if (vertexcount <= 0)
		throw Exception("Invalid number of vertices (%d).", vertexcount);
	// Comes after the sign check, so the cast cannot turn a negative count into a huge one, and
	// before the product below is used as an allocation size.
	checkBufferSize((uint64_t) vertexcount, vertexStride, "Mesh");

	vertexCount = (size_t) vertexcount;
	elementDataType = getGLDataTypeFromMax(vertexCount);

	size_t buffersize = vertexCount * vertexStride;
	vbo.reset(new GLBuffer(buffersize, nullptr, GL_ARRAY_BUFFER, getGLBufferUsage(usage), GLBuffer::MAP_EXPLICIT_RANGE_MODIFY));

	// No data was given, so the vertices are zeroed through the mapping. The buffer was created
	// for explicit ranges, so the changed bytes are declared before the unmap.
	memset(vbo->map(), 0, buffersize);
	vbo->setMappedRangeModified(0, buffersize);
	vbo->unmap();

	vertexScratchBuffer.assign(vertexStride, 0);
}

// The array is passed on as raw bytes, so Vertex must match getDefaultVertexFormat byte for byte:
// two floats, two floats and four bytes, 20 in total. An empty vector gives a size of 0 and ends
// in the exception for too little data.
Mesh::Mesh(const std::vector<Vertex> &vertices, DrawMode mode, Usage usage)
	: Mesh(getDefaultVertexFormat(), vertices.data(), vertices.size() * sizeof(Vertex), mode, usage)
{
}

// Vertices start as zero bytes, so their colours are transparent black until they are written.
Mesh::Mesh(int vertexcount, DrawMode mode, Usage usage)
	: Mesh(getDefaultVertexFormat(), vertexcount, mode, usage)
{
}

Mesh::~Mesh()
{
	// Balances the retain in attachAttribute. Entries that point at this mesh hold no reference,
	// since a mesh that retained itself would never be destroyed.
	for (const auto &kv : attachedAttributes)
	{
		if (kv.second.mesh != this)
			kv.second.mesh->release();
	}
}

void Mesh::setupAttachedAttributes()
{
	// Declared attributes start attached to this mesh and enabled, so draw can treat its own and
	// borrowed attributes alike.
	for (size_t i = 0; i < vertexFormat.size(); i++)
	{
		const std::string &name = vertexFormat[i].name;
		// The table is keyed by name: without this check a second attribute of the same name would
		// replace the first one's entry.
		if (attachedAttributes.find(name) != attachedAttributes.end())
			throw Exception("Duplicate vertex attribute name: %s", name.c_str());
		attachedAttributes[name] = { this, (int) i, true };
	}
}

void Mesh::calculateAttributeSizes()
{
	// Appends to attributeSizes, so it may run just once per mesh; a second run would list each
	// size twice.
	size_t stride = 0;
	for (const AttribFormat &f : vertexFormat)
	{
		// With bytes fixed at four components, each attribute takes a multiple of 4 bytes, and
		// floats packed after them stay aligned.
		if (f.type == DATA_BYTE && f.components != 4)
			throw Exception("byte vertex attributes must have 4 components.");
		if (f.components <= 0 || f.components > 4)
			throw Exception("Vertex attributes must have between 1 and 4 components.");

		// The default format adds up as 8 + 8 + 4, a stride of 20.
		size_t size = getAttribFormatSize(f);
		attributeSizes.push_back(size);
		stride += size;
	}
	vertexStride = stride;
	if (vertexStride == 0)
		throw Exception("A Mesh needs at least one vertex attribute.");
}

size_t Mesh::getAttributeOffset(size_t attribindex) const
{
	// Sums the sizes of the attributes in front: index 2 of the default format starts at 8 + 8 =
	// 16. The index is not checked here, so callers must do that first.
	size_t offset = 0;
	for (size_t i = 0; i < attribindex; i++)
		offset += attributeSizes[i];
	return offset;
}

void Mesh::checkVertexIndex(size_t index) const
{
	// Indices are zero-based in this class, but the message counts from one: index 0 is reported
	// as 1.
	if (index >= vertexCount)
		throw Exception("Invalid vertex index: %ld", (long) index + 1);
}

void Mesh::checkAttributeIndex(int attribindex) const
{
	// Turning negatives away here lets the callers index the attribute vectors with this int.
	if (attribindex < 0 || attribindex >= (int) vertexFormat.size())
		throw Exception("Invalid vertex attribute index: %d", attribindex + 1);
}

void Mesh::setVertex(size_t index, const void *data, size_t size)
{
	checkVertexIndex(index);
	size_t offset = index * vertexStride;
	// A short write leaves the rest of the vertex as it was, and a long one is cut at the stride
	// so that it cannot spill into the next vertex.
	size_t n = std::min(size, vertexStride);
	char *bytes = (char *) vbo->map();
	memcpy(bytes + offset, data, n);
	vbo->setMappedRangeModified(offset, n);
}

size_t Mesh::getVertex(size_t index, void *out, size_t size)
{
	checkVertexIndex(index);
	// The out buffer needs room for the smaller of size and the stride; the return value tells how
	// many bytes were written.
	size_t n = std::min(size, vertexStride);
	const char *bytes = (const char *) vbo->getData();
	memcpy(out, bytes + index * vertexStride, n);
	return n;
}

void Mesh::setVertexAttribute(size_t index, int attribindex, const void *data, size_t size)
{
	checkVertexIndex(index);
	checkAttributeIndex(attribindex);
	// Attribute 1 of vertex 3 in the default format starts at byte 3 * 20 + 8 = 68.
	size_t offset = index * vertexStride + getAttributeOffset(attribindex);
	size_t n = std::min(size, attributeSizes[attribindex]);
	char *bytes = (char *) vbo->map();
	memcpy(bytes + offset, data, n);
	vbo->setMappedRangeModified(offset, n);
}

size_t Mesh::getVertexAttribute(size_t index, int attribindex, void *out, size_t size)
{
	checkVertexIndex(index);
	checkAttributeIndex(attribindex);
	size_t offset = index * vertexStride + getAttributeOffset(attribindex);
	size_t n = std::min(size, attributeSizes[attribindex]);
	const char *bytes = (const char *) vbo->getData();
	memcpy(out, bytes + offset, n);
	return n;
}

Mesh::DataType Mesh::getAttributeInfo(int attribindex, int &components) const
{
	checkAttributeIndex(attribindex);
	components = vertexFormat[attribindex].components;
	return vertexFormat[attribindex].type;
}

int Mesh::getAttributeIndex(const std::string &name) const
{
	// Searches the declared format, not the table, so an attribute that exists just by attachment
	// gives -1.
	for (size_t i = 0; i < vertexFormat.size(); i++)
	{
		if (vertexFormat[i].name == name)
			return (int) i;
	}
	return -1;
}

void Mesh::setAttributeEnabled(const std::string &name, bool enable)
{
	auto it = attachedAttributes.find(name);
	if (it == attachedAttributes.end())
		throw Exception("Mesh does not have an attached vertex attribute named '%s'", name.c_str());
	// The flag belongs to this mesh's table entry. Disabling a borrowed attribute does not change
	// the mesh it comes from.
	it->second.enabled = enable;
}

bool Mesh::isAttributeEnabled(const std::string &name) const
{
	auto it = attachedAttributes.find(name);
	if (it == attachedAttributes.end())
		throw Exception("Mesh does not have an attached vertex attribute named '%s'", name.c_str());
	return it->second.enabled;
}

void Mesh::attachAttribute(const std::string &name, Mesh *mesh)
{
	if (mesh != this)
	{
		for (const auto &kv : mesh->attachedAttributes)
		{
			if (kv.second.mesh != mesh)
				throw Exception("Cannot attach a Mesh which has attached Meshes of its own.");
		}
	}

	// Looks at what the source itself declares. Passing this mesh as the source therefore puts
	// back its own attribute after a borrowed one has replaced it.
	int index = mesh->getAttributeIndex(name);
	if (index < 0)
		throw Exception("The specified mesh does not have a vertex attribute named '%s'", name.c_str());

	AttachedAttribute newattrib = { mesh, index, true };
	Mesh *old = nullptr;

	auto it = attachedAttributes.find(name);
	if (it != attachedAttributes.end())
	{
		// A replacement inherits the flag, so an attribute that was disabled stays disabled.
		newattrib.enabled = it->second.enabled;
		old = it->second.mesh;
	}

	// The retain has to precede the release below: when the same mesh is attached again and this
	// table holds its last reference, releasing first would destroy it.
	if (mesh != this)
		mesh->retain();

	attachedAttributes[name] = newattrib;

	if (old != nullptr && old != this)
		old->release();
}

void *Mesh::mapVertexData()
{
	return vbo->map();
}

// The range is in bytes from the start of the buffer and must cover what was written since
// mapVertexData, which itself marks nothing.
void Mesh::unmapVertexData(size_t modifiedoffset, size_t modifiedsize)
{
	vbo->setMappedRangeModified(modifiedoffset, modifiedsize);
	vbo->unmap();
}

void Mesh::flush()
{
	vbo->unmap();
	if (ibo)
		ibo->unmap();
}

void Mesh::setVertexMap(const std::vector<uint32_t> &map)
{
	// Every value is checked first: a bad one leaves the old map in use.
	for (uint32_t v : map)
	{
		// The message counts from one. The sum is made in 64 bits because 4294967295 + 1 would
		// wrap to 0 in 32, and it is then capped to fit an int.
		if (v >= vertexCount)
			throw Exception("Invalid vertex map value: %d", (int) std::min<uint64_t>((uint64_t) v + 1, (uint64_t) std::numeric_limits<int>::max()));
	}

	size_t elemsize = elementSizeFor(vertexCount);
	size_t needed = map.size() * elemsize;

	// A buffer that is large enough is reused, so it can be longer than the map. elementCount, not
	// the buffer's size, tells how many entries are valid.
	if (!ibo || ibo->getSize() < needed)
	{
		ibo.reset();
		if (!map.empty())
			ibo.reset(new GLBuffer(needed, nullptr, GL_ELEMENT_ARRAY_BUFFER, vbo->getUsage()));
	}

	if (ibo && !map.empty())
	{
		char *data = (char *) ibo->map();
		if (elemsize == sizeof(uint16_t))
		{
			// Narrowing loses nothing: the values were checked to be below vertexCount, which is
			// below 65536 in this branch.
			uint16_t *out = (uint16_t *) data;
			for (size_t i = 0; i < map.size(); i++)
				out[i] = (uint16_t) map[i];
		}
		else
			memcpy(data, map.data(), needed);
		ibo->unmap();
	}

	// An empty map still counts as set: getVertexMap returns true with no entries. draw also asks
	// for elementCount > 0, so it then draws the vertices in order.
	useIndexBuffer = true;
	elementCount = map.size();
	elementDataType = getGLDataTypeFromMax(vertexCount);
}

void Mesh::setVertexMap()
{
	// Just the switch is turned; the buffer stays, and a later map can reuse it.
	useIndexBuffer = false;
}

bool Mesh::getVertexMap(std::vector<uint32_t> &map) const
{
	// False means that no map is in use and leaves the caller's vector untouched.
	if (!useIndexBuffer)
		return false;

	map.clear();
	map.reserve(elementCount);
	if (!ibo || elementCount == 0)
		return true;

	const void *data = ibo->getData();
	for (size_t i = 0; i < elementCount; i++)
	{
		// Entries are read in the width they were stored in. Both follow from vertexCount, which
		// does not change after construction.
		if (elementDataType == GL_UNSIGNED_SHORT)
			map.push_back(((const uint16_t *) data)[i]);
		else
			map.push_back(((const uint32_t *) data)[i]);
	}
	return true;
}

void Mesh::setTexture(Texture *tex)
{
	texture.set(tex);
}

void Mesh::setTexture()
{
	texture.set(nullptr);
}

void Mesh::setDrawRange(int min, int max)
{
	// Both ends are zero-based and included, so 2 to 5 covers four vertices. The end is not
	// compared with the vertex count here; draw clips it.
	if (min < 0 || max < 0 || min > max)
		throw Exception("Invalid draw range.");
	rangeMin = min;
	rangeMax = max;
}

void Mesh::setDrawRange()
{
	// Negative values stand for no range, both in getDrawRange and in draw.
	rangeMin = rangeMax = -1;
}

bool Mesh::getDrawRange(int &min, int &max) const
{
	if (rangeMin < 0 || rangeMax < 0)
		return false;
	min = rangeMin;
	max = rangeMax;
	return true;
}

int Mesh::bindAttributeToShaderInput(int attribindex, const std::string &name)
{
	// Runs on the mesh that owns the data, which need not be the one being drawn. attribindex is
	// used unchecked.
	const AttribFormat &format = vertexFormat[attribindex];

	GLint location = -1;
	OpenGL::VertexAttribID builtin;
	// Built-in names have fixed locations and need no shader. Other names are looked up in the
	// current program, and without one the result stays -1.
	if (Shader::getConstant(name.c_str(), builtin))
		location = (GLint) builtin;
	else if (Shader::current != nullptr)
		location = glGetAttribLocation(Shader::current->getProgram(), name.c_str());

	if (location >= 0)
	{
		// Pending writes go up first; a mapped buffer cannot be bound.
		vbo->unmap();
		// glVertexAttribPointer records the buffer bound at the time of the call. That lets one
		// draw mix attributes from several buffers, and the binding need not outlast this scope.
		GLBuffer::Bind bind(*vbo);
		const void *pointer = vbo->getPointer(getAttributeOffset(attribindex));
		// Normalised bytes reach the shader as 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
		GLboolean normalized = format.type == DATA_BYTE ? GL_TRUE : GL_FALSE;
		glVertexAttribPointer(location, format.components, getGLDataType(format.type), normalized,
		                      (GLsizei) vertexStride, pointer);
	}

	return location;
}

size_t Mesh::getMaxReadIndex(bool elements, size_t first, size_t last) const
{
	if (!elements)
		return last;

	// Both ends are included. For the map 0, 1, 2, 2, 3, 0 and entries 2 to 4 it reads 2, 2 and 3
	// and returns 3.
	const void *data = ibo->getData();
	size_t maxindex = 0;
	for (size_t i = first; i <= last; i++)
	{
		size_t v = elementDataType == GL_UNSIGNED_SHORT ? ((const uint16_t *) data)[i] : ((const uint32_t *) data)[i];
		maxindex = std::max(maxindex, v);
	}
	return maxindex;
}

void Mesh::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	// Meshes draw from their own buffers, after what is batched before them.
	gl.endBatch();
	OpenGL::TempDebugGroup debuggroup("Mesh draw");

	// One bit per attribute location that this draw feeds from an array.
	uint32_t bits = 0;
	// The shortest mesh this draw reads other attributes from, if any.
	const std::string *shortestname = nullptr;
	size_t shortest = std::numeric_limits<size_t>::max();

	for (const auto &kv : attachedAttributes)
	{
		const AttachedAttribute &attrib = kv.second;
		if (!attrib.enabled)
			continue;

		int location = attrib.mesh->bindAttributeToShaderInput(attrib.index, kv.first);
		// An input the shader lacks is skipped without an error. Locations from 32 up have no bit
		// in the mask, and shifting by them would be undefined.
		if (location < 0 || location >= 32)
			continue;

		bits |= 1u << location;
		// Just borrowed attributes are measured; this mesh's own reach vertexCount, which the
		// clipped range and the checked map respect.
		if (attrib.mesh != this && attrib.mesh->getVertexCount() < shortest)
		{
			shortest = attrib.mesh->getVertexCount();
			shortestname = &kv.first;
		}
	}

	if (!(bits & OpenGL::ATTRIBFLAG_POS))
		throw Exception("Mesh must have an enabled VertexPosition attribute to be drawn.");

	bool elements = useIndexBuffer && ibo && elementCount > 0;
	size_t count = elements ? elementCount : vertexCount;

	int max = rangeMax;
	// A missing or too large end becomes the last entry, and a start beyond it is pulled back too:
	// range 8 to 9 on 6 vertices becomes 5 to 5 and draws one vertex.
	if (max < 0 || (size_t) max >= count)
		max = (int) (count - 1);
	int min = rangeMin;
	if (min < 0)
		min = 0;
	if (min > max)
		min = max;

	// Attached attributes come from other buffers: every vertex this draw
	// reads must exist there too, or the GPU reads past their end.
	if (shortestname != nullptr)
	{
		// The highest index plus one is the number of vertices needed: index 3 needs 4. The scan
		// of the map is spared when nothing is borrowed.
		size_t needed = getMaxReadIndex(elements, (size_t) min, (size_t) max) + 1;
		if (shortest < needed)
			throw Exception("Mesh with attribute '%s' attached has too few vertices for this draw (%ld, at least %ld needed)",
			                shortestname->c_str(), (long) shortest, (long) needed);
	}

	gl.useVertexAttribArrays(bits);

	if (texture.get() != nullptr)
		gl.bindTexture((GLuint) (uintptr_t) texture->getHandle());
	else
		gl.bindTexture(gl.getDefaultTexture());

	// Has to come before prepareDraw, which sends the matrix on top of the stack.
	OpenGL::TempTransform transform(gl, Matrix4(x, y, angle, sx, sy, ox, oy, kx, ky));
	gl.prepareDraw();

	GLenum mode = getGLDrawMode(drawMode);
	if (elements)
	{
		ibo->unmap();
		GLBuffer::Bind bind(*ibo);
		// The start is passed as a byte offset into the map: entry 3 with 16-bit entries is byte
		// 6.
		size_t elemsize = elementSizeFor(vertexCount);
		gl.drawElements(mode, max - min + 1, elementDataType, ibo->getPointer((size_t) min * elemsize));
	}
	else
		gl.drawArrays(mode, min, max - min + 1);
}

const std::vector<Mesh::AttribFormat> &Mesh::getDefaultVertexFormat()
{
	// Built on the first call and kept, so the returned reference stays valid. Its order and types
	// must follow the members of Vertex.
	static const std::vector<AttribFormat> format = {
		{ "VertexPosition", DATA_FLOAT, 2 },
		{ "VertexTexCoord", DATA_FLOAT, 2 },
		{ "VertexColor", DATA_BYTE, 4 },
	};
	return format;
}

GLenum Mesh::getGLDrawMode(DrawMode mode)
{
	switch (mode)
	{
	case DRAWMODE_FAN:
		return GL_TRIANGLE_FAN;
	case DRAWMODE_STRIP:
		return GL_TRIANGLE_STRIP;
	case DRAWMODE_POINTS:
		return GL_POINTS;
	case DRAWMODE_TRIANGLES:
	default:
		return GL_TRIANGLES;
	}
}

GLenum Mesh::getGLDataType(DataType type)
{
	switch (type)
	{
	case DATA_BYTE:
		return GL_UNSIGNED_BYTE;
	case DATA_FLOAT:
		return GL_FLOAT;
	default:
		return 0;
	}
}

GLenum Mesh::getGLBufferUsage(Usage usage)
{
	switch (usage)
	{
	case USAGE_STREAM:
		return GL_STREAM_DRAW;
	case USAGE_DYNAMIC:
		return GL_DYNAMIC_DRAW;
	case USAGE_STATIC:
		return GL_STATIC_DRAW;
	default:
		return 0;
	}
}

GLenum Mesh::getGLDataTypeFromMax(size_t maxvalue)
{
	// Callers pass the vertex count, not the highest index.
	return maxvalue < 65536 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

size_t Mesh::getAttribFormatSize(const AttribFormat &format)
{
	// Three floats take 12 bytes and four bytes take 4.
	return format.type == DATA_BYTE ? (size_t) format.components : sizeof(float) * (size_t) format.components;
}

bool Mesh::getConstant(const char *in, Usage &out) { return usages.find(in, out); }
bool Mesh::getConstant(Usage in, const char *&out) { return usages.find(in, out); }
bool Mesh::getConstant(const char *in, DrawMode &out) { return drawModes.find(in, out); }
bool Mesh::getConstant(DrawMode in, const char *&out) { return drawModes.find(in, out); }
bool Mesh::getConstant(const char *in, DataType &out) { return dataTypes.find(in, out); }
bool Mesh::getConstant(DataType in, const char *&out) { return dataTypes.find(in, out); }

} // opengl
} // graphics
} // voze
