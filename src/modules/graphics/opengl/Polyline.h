#pragma once

// Thick lines as triangles: the core band of the line, optionally with a
// one-pixel fringe ("overdraw") whose alpha fades out, which anti-aliases the
// edges without multisampling. One subclass per line join.

#include "modules/graphics/Color.h"
#include "modules/graphics/Vector.h"
#include "modules/graphics/opengl/OpenGL.h"

#include <cstddef>

namespace voze
{
namespace graphics
{
namespace opengl
{

class Polyline
{
public:
	enum Join { JOIN_MITER, JOIN_BEVEL, JOIN_NONE };

	explicit Polyline(Join join, GLenum mode = GL_TRIANGLE_STRIP, bool quads = false)
	    : join(join), drawMode(mode), quads(quads)
	{
	}
	virtual ~Polyline();

	Polyline(const Polyline &) = delete;
	Polyline &operator=(const Polyline &) = delete;

	// coords holds count floats (x0, y0, x1, y1 ...). sizeHint is not needed:
	// the vertex array is sized from count.
	void render(const float *coords, size_t count, size_t sizeHint, float halfwidth, float pixelSize, bool drawOverdraw);
	void draw();

	// The geometry render made, for tests: the core vertices come first, then
	// (with an overdraw) two degenerate joining vertices for strips, then the
	// fringe. The array holds getVertexArraySize() vertices, of which the
	// first getTotalVertexCount() are drawn.
	const Vector *getVertices() const { return vertices; }
	size_t getVertexArraySize() const { return vertexCapacity; }
	size_t getVertexCount() const { return vertexCount; }
	size_t getOverdrawVertexCount() const { return overdrawVertexCount; }
	size_t getOverdrawVertexStart() const { return overdrawVertexStart; }
	size_t getTotalVertexCount() const;
	GLenum getDrawMode() const { return drawMode; }

protected:
	// The core of a line with this join, written straight into the vertex
	// array; with normals set, also each vertex's offset from its point,
	// which the fringe of strips is built from. The number of vertices.
	template <Join J>
	static size_t renderCore(const float *coords, size_t count, bool isLooping, float hw, Vector *out, Vector *normals);

	void renderStripOverdraw(const Vector *normals, float pixelSize, bool isLooping);
	void renderQuadOverdraw(float pixelSize);
	// Writes the drawn vertices into the draw batch.
	void drawBatched(size_t total);

	Join join;
	Vector *vertices = nullptr;
	size_t vertexCapacity = 0;
	Vector *overdraw = nullptr;
	size_t vertexCount = 0;
	size_t overdrawVertexCount = 0;
	GLenum drawMode;
	bool quads;
	size_t overdrawVertexStart = 0;
};

// Lines meet at the intersection of their edges.
class MiterJoinPolyline : public Polyline
{
public:
	MiterJoinPolyline() : Polyline(JOIN_MITER, GL_TRIANGLE_STRIP) {}
};

// The outer corner is cut flat.
class BevelJoinPolyline : public Polyline
{
public:
	BevelJoinPolyline() : Polyline(JOIN_BEVEL, GL_TRIANGLE_STRIP) {}
};

// Every segment is its own quad: its four corners, without the vertex pairs
// before the first and after the last segment, which belong to no segment.
class NoneJoinPolyline : public Polyline
{
public:
	NoneJoinPolyline() : Polyline(JOIN_NONE, GL_TRIANGLES, true) {}
};

} // opengl
} // graphics
} // voze
