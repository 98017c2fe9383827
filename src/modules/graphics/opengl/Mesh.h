#pragma once

#include "modules/graphics/Drawable.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Vertex.h"
#include "modules/graphics/opengl/GLBuffer.h"
#include "common/StringMap.h"
#include "common/Object.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Vertices in a format the game declares (named attributes of bytes or
// floats, packed in declaration order), with an optional vertex map, a draw
// mode, a draw range and a texture. Attributes of other meshes can be
// attached by name, to feed per-vertex data into this mesh's draw.
class Mesh : public Drawable
{
public:
	enum Usage { USAGE_STREAM, USAGE_DYNAMIC, USAGE_STATIC, USAGE_MAX_ENUM };
	enum DrawMode { DRAWMODE_FAN, DRAWMODE_STRIP, DRAWMODE_TRIANGLES, DRAWMODE_POINTS, DRAWMODE_MAX_ENUM };
	enum DataType { DATA_BYTE, DATA_FLOAT, DATA_MAX_ENUM };

	struct AttribFormat
	{
		std::string name;
		DataType type;
		int components;
	};

	struct AttachedAttribute
	{
		Mesh *mesh;
		int index;
		bool enabled;
	};

	Mesh(const std::vector<AttribFormat> &format, const void *data, size_t datasize, DrawMode mode, Usage usage);
	Mesh(const std::vector<AttribFormat> &format, int vertexcount, DrawMode mode, Usage usage);
	Mesh(const std::vector<Vertex> &vertices, DrawMode mode, Usage usage);
	Mesh(int vertexcount, DrawMode mode, Usage usage);
	~Mesh() override;

	void setVertex(size_t index, const void *data, size_t size);
	size_t getVertex(size_t index, void *out, size_t size);
	void setVertexAttribute(size_t index, int attribindex, const void *data, size_t size);
	size_t getVertexAttribute(size_t index, int attribindex, void *out, size_t size);

	size_t getVertexCount() const { return vertexCount; }
	size_t getVertexStride() const { return vertexStride; }
	const std::vector<AttribFormat> &getVertexFormat() const { return vertexFormat; }
	DataType getAttributeInfo(int attribindex, int &components) const;
	int getAttributeIndex(const std::string &name) const;
	size_t getAttributeOffset(size_t attribindex) const;
	size_t getAttributeSize(size_t attribindex) const { return attributeSizes[attribindex]; }
	void *getVertexScratchBuffer() { return vertexScratchBuffer.data(); }

	void setAttributeEnabled(const std::string &name, bool enable);
	bool isAttributeEnabled(const std::string &name) const;
	void attachAttribute(const std::string &name, Mesh *mesh);

	void *mapVertexData();
	void unmapVertexData(size_t modifiedoffset, size_t modifiedsize);
	void flush();

	// Every value must be below the vertex count; the map is checked before
	// anything changes.
	void setVertexMap(const std::vector<uint32_t> &map);
	void setVertexMap();
	bool getVertexMap(std::vector<uint32_t> &map) const;
	size_t getVertexMapCount() const { return elementCount; }

	void setTexture(Texture *texture);
	void setTexture();
	Texture *getTexture() const { return texture.get(); }

	void setDrawMode(DrawMode mode) { drawMode = mode; }
	DrawMode getDrawMode() const { return drawMode; }

	void setDrawRange(int min, int max);
	void setDrawRange();
	bool getDrawRange(int &min, int &max) const;

	// Points the shader input called name at attribute attribindex of this
	// mesh; the input's location, or -1 when the shader has no such input.
	int bindAttributeToShaderInput(int attribindex, const std::string &name);

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

	static const std::vector<AttribFormat> &getDefaultVertexFormat();
	static GLenum getGLDrawMode(DrawMode mode);
	static GLenum getGLDataType(DataType type);
	static GLenum getGLBufferUsage(Usage usage);
	static GLenum getGLDataTypeFromMax(size_t maxvalue);
	static size_t getAttribFormatSize(const AttribFormat &format);

	static bool getConstant(const char *in, Usage &out);
	static bool getConstant(Usage in, const char *&out);
	static bool getConstant(const char *in, DrawMode &out);
	static bool getConstant(DrawMode in, const char *&out);
	static bool getConstant(const char *in, DataType &out);
	static bool getConstant(DataType in, const char *&out);

private:
	void setupAttachedAttributes();
	void calculateAttributeSizes();
	void checkVertexIndex(size_t index) const;
	void checkAttributeIndex(int attribindex) const;
	// The highest vertex index a draw of vertices first..last (or of vertex
	// map entries first..last) reads.
	size_t getMaxReadIndex(bool elements, size_t first, size_t last) const;

	std::vector<AttribFormat> vertexFormat;
	std::vector<size_t> attributeSizes;
	std::unordered_map<std::string, AttachedAttribute> attachedAttributes;

	std::unique_ptr<GLBuffer> vbo;
	size_t vertexCount = 0;
	size_t vertexStride = 0;

	std::unique_ptr<GLBuffer> ibo;
	bool useIndexBuffer = false;
	size_t elementCount = 0;
	GLenum elementDataType = GL_UNSIGNED_SHORT;

	DrawMode drawMode;
	int rangeMin = -1;
	int rangeMax = -1;

	StrongRef<Texture> texture;

	std::vector<char> vertexScratchBuffer;
};

} // opengl
} // graphics
} // voze
