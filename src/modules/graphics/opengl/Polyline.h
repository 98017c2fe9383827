#pragma once

// Thick lines as triangles: the core band of the line, optionally with a
// one-pixel fringe ("overdraw") whose alpha fades out, which anti-aliases the
// edges without multisampling. One subclass per line join.

#include "modules/graphics/Color.h"
#include "modules/graphics/Vector.h"
#include "modules/graphics/opengl/OpenGL.h"

#include <cstddef>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

class Polyline
{
public:
	explicit Polyline(GLenum mode = GL_TRIANGLE_STRIP, bool quads = false) : drawMode(mode), quads(quads) {}
	virtual ~Polyline() {}

	// coords holds count floats (x0, y0, x1, y1 ...). sizeHint only sizes the
	// scratch lists.
	void render(const float *coords, size_t count, size_t sizeHint, float halfwidth, float pixelSize, bool drawOverdraw);
	void draw();

	// The geometry render made, for tests: the core vertices come first, then
	// (with an overdraw) two degenerate joining vertices for strips, then the
	// fringe.
	const std::vector<Vector> &getVertices() const { return vertices; }
	size_t getVertexCount() const { return vertexCount; }
	size_t getOverdrawVertexCount() const { return overdrawVertexCount; }
	size_t getOverdrawVertexStart() const { return overdrawVertexStart; }
	size_t getTotalVertexCount() const;
	GLenum getDrawMode() const { return drawMode; }

protected:
	virtual void calcOverdrawVertexCount(bool isLooping);
	virtual void renderOverdraw(const std::vector<Vector> &normals, float pixelSize, bool isLooping);
	virtual void fillColorArray(Color *colors);

	// q is the joint, r the next vertex; s, lenS and ns describe the incoming
	// segment and are updated to the outgoing one.
	virtual void renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS, Vector &ns,
	                        const Vector &q, const Vector &r, float hw) = 0;

	// The outgoing segment q -> r with its normal. A zero-length segment keeps
	// the incoming direction, so repeated points never divide by zero.
	static void outgoing(const Vector &s, float lenS, const Vector &ns, const Vector &q, const Vector &r, float hw,
	                     Vector &t, float &lenT, Vector &nt);

	// How a line with joins turns at q: on (or nearly) straight, back on
	// itself (or nearly), or around a corner, with det = cross(s, t). As
	// outgoing, and a line that starts with repeated points takes the first
	// real direction as the incoming one.
	enum Turn { TURN_STRAIGHT, TURN_REVERSE, TURN_CORNER };
	static Turn joint(Vector &s, float &lenS, Vector &ns, const Vector &q, const Vector &r, float hw, Vector &t, float &lenT,
	                  Vector &nt, float &det);

	std::vector<Vector> vertices;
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
	MiterJoinPolyline() : Polyline(GL_TRIANGLE_STRIP) {}

protected:
	void renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS, Vector &ns,
	                const Vector &q, const Vector &r, float hw) override;
};

// The outer corner is cut flat.
class BevelJoinPolyline : public Polyline
{
public:
	BevelJoinPolyline() : Polyline(GL_TRIANGLE_STRIP) {}

protected:
	void renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS, Vector &ns,
	                const Vector &q, const Vector &r, float hw) override;
};

// Every segment is its own quad.
class NoneJoinPolyline : public Polyline
{
public:
	NoneJoinPolyline() : Polyline(GL_TRIANGLES, true) {}

	// As Polyline::render, then drops the first and last vertex pairs, which
	// belong to no segment.
	void render(const float *coords, size_t count, size_t sizeHint, float halfwidth, float pixelSize, bool drawOverdraw);

protected:
	void renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS, Vector &ns,
	                const Vector &q, const Vector &r, float hw) override;
	void calcOverdrawVertexCount(bool isLooping) override;
	void renderOverdraw(const std::vector<Vector> &normals, float pixelSize, bool isLooping) override;
	void fillColorArray(Color *colors) override;
};

} // opengl
} // graphics
} // voze
