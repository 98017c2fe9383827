/*
 * Turns a list of points into a triangle band, with an optional fringe around it, and draws the
 * result. render visits the points in order and calls the subclass's renderEdge at each; that
 * pushes anchors and normals in pairs, one for each side of the line, and carries the segment
 * state on to the next point. Vertex i is then anchor i plus normal i, and the fringe is built
 * from the same data. draw only reads what the last render left behind. The two scratch lists are
 * shared by all lines, so renders must not overlap.
 */
#include "modules/graphics/opengl/Polyline.h"
#include "common/Exception.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

// Reused by every render: lines are drawn every frame.
std::vector<Vector> anchors;
std::vector<Vector> normals;

// Below this sine of the angle between two segments they count as parallel
// (or, pointing apart, as a reversal).
const float PARALLEL_SINE = 0.05f;

// Dividing by len gives a normal of length hw: for (3, 4) and hw 10 the factor is 2. A zero-length
// segment gets a zero normal instead of a division by zero.
Vector scaledNormal(const Vector &v, float len, float hw)
{
	return len > 0.0f ? v.getNormal(hw / len) : Vector();
}

Vector normalized(Vector v, float k)
{
	v.normalize(k);
	return v;
}

// Quad lists draw through one 16-bit index list; longer lines are drawn in
// runs of this many quads so the indices never overflow.
const size_t QUADS_PER_RUN = 65536 / 4;

// The list only grows, and growing it can invalidate pointers returned earlier. Each quad becomes
// triangles 0-1-2 and 0-2-3, so quad 1 gives 4, 5, 6, 4, 6, 7. At QUADS_PER_RUN quads the last
// index is 65535, the largest that fits.
const uint16_t *quadListIndices(size_t quads)
{
	static std::vector<uint16_t> indices;
	if (indices.size() < quads * 6)
	{
		try
		{
			indices.resize(quads * 6);
		}
		catch (const std::bad_alloc &)
		{
			throw Exception("Out of memory.");
		}
		for (size_t q = 0; q < quads; q++)
		{
			uint16_t v = (uint16_t) (q * 4);
			uint16_t *i = &indices[q * 6];
			i[0] = v;
			i[1] = v + 1;
			i[2] = v + 2;
			i[3] = v;
			i[4] = v + 2;
			i[5] = v + 3;
		}
	}
	return indices.data();
}

} // anonymous namespace

void Polyline::outgoing(const Vector &s, float lenS, const Vector &ns, const Vector &q, const Vector &r, float hw,
                        Vector &t, float &lenT, Vector &nt)
{
	t = r - q;
	lenT = t.getLength();
	if (lenT > 0.0f && std::isfinite(lenT))
		nt = t.getNormal(hw / lenT);
	else
	{
		t = s;
		lenT = lenS;
		nt = ns;
	}
}

Polyline::Turn Polyline::joint(Vector &s, float &lenS, Vector &ns, const Vector &q, const Vector &r, float hw, Vector &t,
                               float &lenT, Vector &nt, float &det)
{
	outgoing(s, lenS, ns, q, r, hw, t, lenT, nt);
	if (lenS <= 0.0f)
	{
		// Nothing came in (the line starts with repeated points).
		s = t;
		lenS = lenT;
		ns = nt;
	}

	det = s ^ t;
	// Two zero lengths would make the sine below 0/0, so this test must come first.
	if (lenS <= 0.0f || lenT <= 0.0f)
		return TURN_STRAIGHT;
	// Dividing the cross product by both lengths leaves the sine of the turn. For s = (10, 0), t =
	// (10, 0.4) gives about 0.04 and counts as straight, (-10, 0.4) gives the same sine but a
	// negative dot product and so a reversal, and (0, 10) gives 1, a corner.
	if (std::fabs(det) / (lenS * lenT) >= PARALLEL_SINE)
		return TURN_CORNER;
	return s * t > 0.0f ? TURN_STRAIGHT : TURN_REVERSE;
}

void Polyline::render(const float *coords, size_t count, size_t sizeHint, float halfwidth, float pixelSize, bool drawOverdraw)
{
	anchors.clear();
	anchors.reserve(sizeHint);
	normals.clear();
	normals.reserve(sizeHint);

	vertices.clear();
	overdraw = nullptr;
	vertexCount = overdrawVertexCount = overdrawVertexStart = 0;

	if (count < 4)
		return;

	Vector p0(coords[0], coords[1]);
	Vector p1(coords[2], coords[3]);
	Vector last(coords[count - 2], coords[count - 1]);

	// A line is closed only when its first and last points are exactly equal. Its first joint then
	// takes the closing segment as the incoming one, so both ends get the same join.
	bool isLooping = p0 == last;
	Vector s;
	if (isLooping)
		s = p0 - Vector(coords[count - 4], coords[count - 3]);
	else
		s = p1 - p0;

	float lenS = s.getLength();

	if (drawOverdraw)
		halfwidth -= 0.3f * pixelSize;

	Vector ns = scaledNormal(s, lenS, halfwidth);

	Vector q, r(p0);
	// Each pass emits the joint at the point before i, so the last point is left for the call
	// after the loop.
	for (size_t i = 2; i + 1 < count; i += 2)
	{
		q = r;
		r = Vector(coords[i], coords[i + 1]);
		renderEdge(anchors, normals, s, lenS, ns, q, r, halfwidth);
	}

	q = r;
	// An open line has no next point, so it is extended by its own last segment, which makes the
	// end a straight joint.
	r = isLooping ? p1 : r + s;
	renderEdge(anchors, normals, s, lenS, ns, q, r, halfwidth);

	vertexCount = normals.size();

	size_t extra = 0;
	if (drawOverdraw)
	{
		calcOverdrawVertexCount(isLooping);
		// Two degenerate vertices join the core and the fringe into one strip.
		if (!quads)
			extra = 2;
	}

	vertices.assign(vertexCount + extra + overdrawVertexCount, Vector());
	for (size_t i = 0; i < vertexCount; i++)
		vertices[i] = anchors[i] + normals[i];

	if (drawOverdraw)
	{
		overdrawVertexStart = vertexCount + extra;
		// This points into vertices, which must therefore have its final size by now.
		overdraw = vertices.data() + overdrawVertexStart;
		renderOverdraw(normals, pixelSize, isLooping);
	}

	if (extra > 0)
	{
		// Repeating the last core vertex and the first fringe vertex gives triangles without area
		// between the two strips. The fringe must already be filled in.
		vertices[vertexCount] = vertices[vertexCount - 1];
		vertices[vertexCount + 1] = vertices[overdrawVertexStart];
	}
}

void NoneJoinPolyline::render(const float *coords, size_t count, size_t sizeHint, float halfwidth, float pixelSize, bool drawOverdraw)
{
	Polyline::render(coords, count, sizeHint, halfwidth, pixelSize, drawOverdraw);
	if (vertexCount < 4)
		return;

	// The fringe is already built and keeps its start index, so only the core moves down. The four
	// slots this frees still lie inside the drawn range when there is a fringe; zeroing them makes
	// one quad without area and keeps later quads aligned to four.
	for (size_t i = 2; i < vertexCount; i++)
		vertices[i - 2] = vertices[i];
	for (size_t i = vertexCount - 4; i < vertexCount; i++)
		vertices[i] = Vector();
	vertexCount -= 4;
}

void Polyline::calcOverdrawVertexCount(bool isLooping)
{
	overdrawVertexCount = 2 * vertexCount + (isLooping ? 0 : 2);
}

void Polyline::renderOverdraw(const std::vector<Vector> &normals, float pixelSize, bool isLooping)
{
	Vector *v = vertices.data();
	Vector *ov = overdraw;
	size_t m = vertexCount;

	// Upper band, along the line.
	for (size_t i = 0; i + 1 < m; i += 2)
	{
		ov[i] = v[i];
		ov[i + 1] = v[i] + normalized(normals[i], pixelSize);
	}

	// Lower band, back along the other side.
	for (size_t i = 0; i + 1 < m; i += 2)
	{
		// Odd entries belong to the lower side, taken from the end backwards: with m = 6, k is 5,
		// 3, 1. The strip thus turns around the line's end, and even slots stay inner and odd ones
		// outer, as fillColorArray expects.
		size_t k = m - i - 1;
		ov[m + i] = v[k];
		ov[m + i + 1] = v[k] + normalized(normals[k], pixelSize);
	}

	if (!isLooping)
	{
		// The fringe reaches one pixel past both ends and closes at the start.
		Vector spacer = normalized(ov[1] - ov[3], pixelSize);
		// With m = 6, the outer vertices at the start are 1 and 11, and those at the end are 5 and
		// 7. The closing copies below must follow this shift, or the strip would end at the
		// unshifted corner.
		ov[1] += spacer;
		ov[overdrawVertexCount - 3] += spacer;

		spacer = normalized(ov[m - 1] - ov[m - 3], pixelSize);
		ov[m - 1] += spacer;
		ov[m + 1] += spacer;

		ov[overdrawVertexCount - 2] = ov[0];
		ov[overdrawVertexCount - 1] = ov[1];
	}
}

void Polyline::fillColorArray(Color *colors)
{
	// Inner edge opaque, outer edge transparent.
	for (size_t i = 0; i < overdrawVertexCount; i++)
	{
		colors[i].r = colors[i].g = colors[i].b = 255;
		colors[i].a = (i % 2 == 0) ? 255 : 0;
	}
}

size_t Polyline::getTotalVertexCount() const
{
	return overdraw != nullptr ? overdrawVertexStart + overdrawVertexCount : vertexCount;
}

void Polyline::draw()
{
	OpenGL::TempDebugGroup debuggroup("Line draw");

	size_t total = getTotalVertexCount();
	if (total == 0)
		return;

	const uint16_t *indices = nullptr;
	if (quads)
		indices = quadListIndices(std::min(total / 4, QUADS_PER_RUN));

	gl.prepareDraw();
	gl.bindTexture(gl.getDefaultTexture());

	std::vector<Color> colors;
	if (overdraw != nullptr)
	{
		Color white;
		white.r = white.g = white.b = white.a = 255;
		// White keeps the core and any joining vertices opaque; only the fringe part is then
		// overwritten.
		colors.assign(total, white);
		fillColorArray(colors.data() + overdrawVertexStart);
		gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_COLOR);
	}
	else
		gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS);

	if (!quads)
	{
		if (!colors.empty())
			glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors.data());
		glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, vertices.data());
		gl.drawArrays(drawMode, 0, (GLsizei) total);
		return;
	}

	size_t quadcount = total / 4;
	for (size_t first = 0; first < quadcount; first += QUADS_PER_RUN)
	{
		size_t n = std::min(QUADS_PER_RUN, quadcount - first);
		// Indices restart at 0 in each run, so the array pointers move instead. With 20000 quads
		// the second run draws 3616 quads from vertex 65536.
		size_t base = first * 4;
		if (!colors.empty())
			glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors.data() + base);
		glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, vertices.data() + base);
		gl.drawElements(GL_TRIANGLES, (GLsizei) (n * 6), GL_UNSIGNED_SHORT, indices);
	}
}

void MiterJoinPolyline::renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS,
                                   Vector &ns, const Vector &q, const Vector &r, float hw)
{
	Vector t, nt;
	float lenT = 0.0f, det = 0.0f;
	Turn turn = joint(s, lenS, ns, q, r, hw, t, lenT, nt, det);

	anchors.push_back(q);
	anchors.push_back(q);

	if (turn == TURN_STRAIGHT)
	{
		normals.push_back(ns);
		normals.push_back(-ns);
	}
	else if (turn == TURN_REVERSE)
	{
		// The line turns back on itself: the miter would lie at infinity.
		// End the incoming band square and start the outgoing one square.
		normals.push_back(ns);
		normals.push_back(-ns);
		anchors.push_back(q);
		anchors.push_back(q);
		normals.push_back(nt);
		normals.push_back(-nt);
	}
	else
	{
		// The intersection of the two offset lines.
		float lambda = ((nt - ns) ^ t) / det;
		// lambda solves ns + s * lambda = nt + t * mu, with mu removed by crossing with t. For s =
		// (10, 0), t = (0, 10), ns = (0, 1) and nt = (-1, 0), lambda is -10 / 100 and d is (-1,
		// 1). TURN_CORNER guarantees a nonzero det, but close to a reversal d can still reach
		// about 40 half widths.
		Vector d = ns + s * lambda;
		normals.push_back(d);
		normals.push_back(-d);
	}

	s = t;
	ns = nt;
	lenS = lenT;
}

void BevelJoinPolyline::renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS,
                                   Vector &ns, const Vector &q, const Vector &r, float hw)
{
	Vector t, nt;
	float lenT = 0.0f, det = 0.0f;
	Turn turn = joint(s, lenS, ns, q, r, hw, t, lenT, nt, det);

	if (turn == TURN_STRAIGHT)
	{
		anchors.push_back(q);
		anchors.push_back(q);
		normals.push_back(nt);
		normals.push_back(-nt);
		s = t;
		lenS = lenT;
		return;
	}

	for (int i = 0; i < 4; i++)
		anchors.push_back(q);

	if (turn == TURN_REVERSE)
	{
		// A reversal: square ends instead of a bevel at infinity.
		normals.push_back(ns);
		normals.push_back(-ns);
		normals.push_back(nt);
		normals.push_back(-nt);
	}
	else
	{
		float lambda = ((nt - ns) ^ t) / det;
		Vector d = ns + s * lambda;
		// The sign of det tells which side is the inside of the turn. That side repeats d while
		// the other goes from one segment's normal to the next, which cuts the corner flat and
		// keeps the two sides alternating for the fringe.
		if (det > 0.0f)
		{
			normals.push_back(d);
			normals.push_back(-ns);
			normals.push_back(d);
			normals.push_back(-nt);
		}
		else
		{
			normals.push_back(ns);
			normals.push_back(-d);
			normals.push_back(nt);
			normals.push_back(-d);
		}
	}

	s = t;
	lenS = lenT;
	ns = nt;
}

void NoneJoinPolyline::renderEdge(std::vector<Vector> &anchors, std::vector<Vector> &normals, Vector &s, float &lenS,
                                  Vector &ns, const Vector &q, const Vector &r, float hw)
{
	// The end of the incoming segment...
	anchors.push_back(q);
	anchors.push_back(q);
	normals.push_back(ns);
	normals.push_back(-ns);

	Vector t, nt;
	float lenT = 0.0f;
	outgoing(s, lenS, ns, q, r, hw, t, lenT, nt);
	s = t;
	lenS = lenT;
	ns = nt;

	// ...and the start of the outgoing one.
	anchors.push_back(q);
	anchors.push_back(q);
	// The signs are swapped against the pair above so that a segment's four vertices run around
	// its quad, as the index pattern needs.
	normals.push_back(-ns);
	normals.push_back(ns);
}

void NoneJoinPolyline::calcOverdrawVertexCount(bool /*isLooping*/)
{
	// This runs before render drops the outer pairs. Two points give 8 core vertices and 24 here:
	// 16 for the one segment, and 8 that stay zero and form quads without area.
	overdrawVertexCount = 4 * vertexCount - 8;
}

void NoneJoinPolyline::renderOverdraw(const std::vector<Vector> & /*normals*/, float pixelSize, bool /*isLooping*/)
{
	const Vector *v = vertices.data();
	Vector *ov = overdraw;

	for (size_t i = 2; i + 3 < vertexCount; i += 4)
	{
		// Starting at 2 skips the unused first pair. s points back along the segment and t across
		// it, so their sums push each corner out diagonally.
		Vector s = normalized(v[i] - v[i + 3], pixelSize);
		Vector t = normalized(v[i] - v[i + 1], pixelSize);

		// Four fringe quads of (inner, outer, outer, inner) vertices.
		size_t k = 4 * (i - 2);
		ov[k + 0] = v[i];
		ov[k + 1] = v[i] + s + t;
		ov[k + 2] = v[i + 1] + s - t;
		ov[k + 3] = v[i + 1];

		ov[k + 4] = v[i + 1];
		ov[k + 5] = v[i + 1] + s - t;
		ov[k + 6] = v[i + 2] - s - t;
		ov[k + 7] = v[i + 2];

		ov[k + 8] = v[i + 2];
		ov[k + 9] = v[i + 2] - s - t;
		ov[k + 10] = v[i + 3] - s + t;
		ov[k + 11] = v[i + 3];

		ov[k + 12] = v[i + 3];
		ov[k + 13] = v[i + 3] - s + t;
		ov[k + 14] = v[i] + s + t;
		ov[k + 15] = v[i];
	}
}

void NoneJoinPolyline::fillColorArray(Color *colors)
{
	for (size_t i = 0; i < overdrawVertexCount; i++)
	{
		colors[i].r = colors[i].g = colors[i].b = 255;
		// (inner, outer, outer, inner)
		colors[i].a = (i % 4 == 0 || i % 4 == 3) ? 255 : 0;
	}
}

} // opengl
} // graphics
} // voze
