/*
 * Checks the vertices that the miter, bevel and none joins build for a line, both rough and smooth
 * (with an overdraw fringe). The first tests compare small lines with values worked out by hand,
 * and another feeds in repeated points and reversals and checks that the result stays finite and
 * near the points. The last test compares random lines, vertex by vertex, with traceReference, a
 * second tracer kept in this file. Lines are flat lists of x, y pairs, and the tracer takes a line
 * as closed when its last point equals its first.
 */
#include "modules/graphics/opengl/Polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace voze::graphics;
using namespace voze::graphics::opengl;

namespace
{

// The numbers 0 for miter, 1 for bevel and 2 for none are shared with render and traceReference;
// the loops over join rely on them.
std::unique_ptr<Polyline> makeLine(int join)
{
	switch (join)
	{
	case 0:
		return std::unique_ptr<Polyline>(new MiterJoinPolyline());
	case 1:
		return std::unique_ptr<Polyline>(new BevelJoinPolyline());
	default:
		return std::unique_ptr<Polyline>(new NoneJoinPolyline());
	}
}

// join must be the number the line was made with, since the downcast for 2 is not checked.
void render(Polyline &line, int join, const std::vector<float> &c, float hw, bool overdraw)
{
	// NoneJoinPolyline hides render to drop its end pairs.
	if (join == 2)
		static_cast<NoneJoinPolyline &>(line).render(c.data(), c.size(), c.size(), hw, 1.0f, overdraw);
	else
		line.render(c.data(), c.size(), c.size(), hw, 1.0f, overdraw);
}

} // anonymous namespace

TEST(Polyline, RoughMiterSegmentIsAFourVertexStrip)
{
	MiterJoinPolyline line;
	std::vector<float> c = { 0, 0, 10, 0 };
	line.render(c.data(), c.size(), 4, 1.0f, 1.0f, false);

	ASSERT_EQ(line.getVertexCount(), 4u);
	EXPECT_EQ(line.getTotalVertexCount(), 4u);
	EXPECT_EQ(line.getDrawMode(), (GLenum) GL_TRIANGLE_STRIP);
	const Vector *v = line.getVertices();
	// Each end gives the point plus and minus the normal (0, 1), so the strip alternates between
	// the two sides of the line.
	const float want[4][2] = { { 0, 1 }, { 0, -1 }, { 10, 1 }, { 10, -1 } };
	for (int i = 0; i < 4; i++)
	{
		EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
		EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
	}
}

TEST(Polyline, SmoothLineHasAThinnerCoreAndAFringeBeyondTheEnds)
{
	MiterJoinPolyline line;
	std::vector<float> c = { 0, 0, 10, 0 };
	line.render(c.data(), c.size(), 4, 1.0f, 1.0f, true);

	// Core half-width 1 - 0.3; fringe of 2 (4 + 1) vertices after 2 joining ones.
	ASSERT_EQ(line.getVertexCount(), 4u);
	EXPECT_EQ(line.getOverdrawVertexStart(), 6u);
	EXPECT_EQ(line.getOverdrawVertexCount(), 10u);
	const Vector *v = line.getVertices();
	EXPECT_NEAR(v[0].y, 0.7f, 1e-6);
	EXPECT_NEAR(v[1].y, -0.7f, 1e-6);

	float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
	for (size_t i = 6; i < line.getTotalVertexCount(); i++)
	{
		minx = std::min(minx, v[i].x);
		maxx = std::max(maxx, v[i].x);
		miny = std::min(miny, v[i].y);
		maxy = std::max(maxy, v[i].y);
	}
	// The fringe reaches one pixel past the core, 0.7 + 1 = 1.7 to either side, and its ends are
	// pushed out by one pixel, from 0 to -1 and from 10 to 11.
	EXPECT_NEAR(minx, -1.0f, 1e-5);
	EXPECT_NEAR(maxx, 11.0f, 1e-5);
	EXPECT_NEAR(miny, -1.7f, 1e-5);
	EXPECT_NEAR(maxy, 1.7f, 1e-5);
}

TEST(Polyline, ClosedOutlineJoinsItsFirstVertexAgainstTheLastSegment)
{
	// A square outline: the first joint is a miter corner, not a butt end.
	MiterJoinPolyline line;
	std::vector<float> c = { 0, 0, 10, 0, 10, 10, 0, 10, 0, 0 };
	line.render(c.data(), c.size(), 10, 1.0f, 1.0f, false);
	const Vector *v = line.getVertices();
	// The last segment arrives along y and the first leaves along x, so the corner is offset by 1
	// in both. A butt end would leave x at 0. The absolute values leave open which side comes
	// first.
	EXPECT_NEAR(std::fabs(v[0].x), 1.0f, 1e-5);
	EXPECT_NEAR(std::fabs(v[0].y), 1.0f, 1e-5);
}

// Repeated points and lines that turn straight back must give finite
// vertices near the points: no division by a zero length, no miter at
// infinity.
TEST(Polyline, DegenerateSegmentsStayFiniteAndInBounds)
{
	// Each row holds a zero-length segment or a turn of about 180 degrees. In "nearly reversed" a
	// true miter with half-width 2 would reach some 8000 units out, so the bounds below catch a
	// joint that is not treated as a reversal.
	const struct
	{
		const char *name;
		std::vector<float> coords;
	} cases[] = {
		{ "repeated start", { 10, 10, 10, 10, 30, 10, 30, 30 } },
		{ "repeated middle", { 10, 10, 30, 10, 30, 10, 30, 30 } },
		{ "repeated end", { 10, 10, 30, 10, 30, 10 } },
		{ "one point twice", { 20, 20, 20, 20 } },
		{ "exact reversal", { 10, 10, 30, 10, 10, 10 } },
		{ "reversal then on", { 10, 10, 30, 10, 20, 10, 20, 30 } },
		{ "nearly reversed", { 10, 10, 30, 10, 10, 10.01f } },
		{ "closed with repeats", { 10, 10, 30, 10, 30, 10, 30, 30, 10, 30, 10, 10 } },
		{ "diagonal reversal", { 0, 0, 20, 20, 0, 0, 20, 20 } },
	};

	const float hw = 2.0f;
	for (const auto &tc : cases)
	{
		// Box around the points of the case. For "one point twice" it is the single point (20,
		// 20), and with the margin of 5 vertices may lie from 15 to 25 on both axes.
		float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
		for (size_t i = 0; i + 1 < tc.coords.size(); i += 2)
		{
			minx = std::min(minx, tc.coords[i]);
			maxx = std::max(maxx, tc.coords[i]);
			miny = std::min(miny, tc.coords[i + 1]);
			maxy = std::max(maxy, tc.coords[i + 1]);
		}
		// The half-width, the fringe and its widened ends, and the one
		// extension past the last point.
		float margin = hw + 3.0f;

		for (int join = 0; join < 3; join++)
		{
			for (bool overdraw : { false, true })
			{
				std::unique_ptr<Polyline> line = makeLine(join);
				render(*line, join, tc.coords, hw, overdraw);
				std::string what = std::string(tc.name) + " join " + std::to_string(join) + (overdraw ? " smooth" : " rough");

				const Vector *v = line->getVertices();
				// Has to hold before the loop below, which reads that many vertices from the
				// array.
				ASSERT_LE(line->getTotalVertexCount(), line->getVertexArraySize()) << what;
				for (size_t i = 0; i < line->getTotalVertexCount(); i++)
				{
					ASSERT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y)) << what << " vertex " << i;
					// The none join zeroes the slots of its dropped pairs.
					if (join == 2 && v[i].x == 0 && v[i].y == 0)
						continue;
					EXPECT_GE(v[i].x, minx - margin) << what << " vertex " << i;
					EXPECT_LE(v[i].x, maxx + margin) << what << " vertex " << i;
					EXPECT_GE(v[i].y, miny - margin) << what << " vertex " << i;
					EXPECT_LE(v[i].y, maxy + margin) << what << " vertex " << i;
				}
			}
		}
	}
}

TEST(Polyline, NoneJoinMakesOneQuadPerSegment)
{
	NoneJoinPolyline line;
	std::vector<float> c = { 0, 0, 10, 0, 10, 10 };
	line.render(c.data(), c.size(), 6, 1.0f, 1.0f, true);

	// Three renderEdge calls of four vertices, less the dropped end pairs.
	EXPECT_EQ(line.getVertexCount(), 8u);
	// The fringe starts after all 12 slots, the dropped ones included, and counts 4 * 12 - 8 = 40
	// vertices.
	EXPECT_EQ(line.getOverdrawVertexStart(), 12u);
	EXPECT_EQ(line.getOverdrawVertexCount(), 40u);
	EXPECT_EQ(line.getDrawMode(), (GLenum) GL_TRIANGLES);

	// The first quad spans the first segment: (a - n, a + n, b + n, b - n).
	const Vector *v = line.getVertices();
	EXPECT_NEAR(v[0].x, 0.0f, 1e-6);
	EXPECT_NEAR(v[2].x, 10.0f, 1e-6);
	EXPECT_NEAR(std::fabs(v[0].y), 0.7f, 1e-6);
	EXPECT_NEAR(v[0].y, -v[1].y, 1e-6);
}

namespace
{

// A plain tracer of the same geometry, built for clarity rather than speed:
// an anchor and a normal per core vertex, joined by their sum, the fringe
// built from them afterwards, and the none join's end pairs dropped by
// shifting.
struct Reference
{
	// Core vertices first, then two joining vertices (smooth miter and bevel only), then the
	// fringe. For the none join vertexCount is smaller than the core's slots.
	std::vector<Vector> v;
	size_t vertexCount = 0, overdrawStart = 0, overdrawCount = 0;
};

// Walks the points with the previous segment s, its length lenS and its normal ns as state; edge
// adds the vertices of one joint and moves that state on. Positions, fringe and the none join's
// shift are worked out afterwards. Needs at least two points, as p(1) and p(n - 2) are read
// without a check.
Reference traceReference(int join, const std::vector<float> &c, float hw, float pixel, bool overdraw)
{
	std::vector<Vector> anchors, normals;
	size_t n = c.size() / 2;
	auto p = [&](size_t i) { return Vector(c[2 * i], c[2 * i + 1]); };
	// On a closed line the segment arriving at the first point is the last one. An open line uses
	// its first segment as its own predecessor, which makes the first joint straight and so a butt
	// end.
	bool looping = p(0) == p(n - 1);
	Vector s = looping ? p(0) - p(n - 2) : p(1) - p(0);
	float lenS = s.getLength();
	// Must come before the normals, which take their length from hw.
	if (overdraw)
		hw -= 0.3f * pixel;
	Vector ns = lenS > 0 ? s.getNormal(hw / lenS) : Vector();

	auto push = [&](Vector a, Vector nrm) {
		anchors.push_back(a);
		normals.push_back(nrm);
	};
	auto edge = [&](Vector q, Vector r) {
		Vector t = r - q;
		float lenT = t.getLength();
		Vector nt;
		// A repeated point has no direction, so the segment takes over that of the previous one,
		// and hw is not divided by zero.
		if (lenT > 0 && std::isfinite(lenT))
			nt = t.getNormal(hw / lenT);
		else
		{
			t = s;
			lenT = lenS;
			nt = ns;
		}
		// Each call ends the quad of the arriving segment with two vertices and begins that of the
		// leaving one with two. Quads therefore span two calls, and the first and last pairs
		// belong to no segment.
		if (join == 2)
		{
			push(q, ns);
			push(q, -ns);
			push(q, -nt);
			push(q, nt);
			s = t, lenS = lenT, ns = nt;
			return;
		}
		// After repeated points at the start there is no arriving direction yet, so the first real
		// segment serves as its own predecessor.
		if (lenS <= 0)
			s = t, lenS = lenT, ns = nt;
		float det = s ^ t;
		// det / (lenS * lenT) is the sine of the turn. Below 0.05, about 3 degrees, a positive dot
		// product means straight on and any other a reversal: (20, 0) then (-20, 0.01) gives 0.2 /
		// 400 = 0.0005 and turns back. The length tests come first and keep the division from a
		// zero.
		bool straight = lenS <= 0 || lenT <= 0 || (std::fabs(det) / (lenS * lenT) < 0.05f && s * t > 0);
		bool reverse = !straight && std::fabs(det) / (lenS * lenT) < 0.05f;
		Vector d;
		// Where the two offset edges meet. For s = (0, -10), t = (10, 0) and half-width 1, ns is
		// (1, 0) and nt is (0, 1); the factor is -0.1 and d becomes (1, 1). Near-parallel segments
		// are kept out because det would be close to zero.
		if (!straight && !reverse)
			d = ns + s * (((nt - ns) ^ t) / det);
		// A miter joint is one pair, or two pairs at a reversal. A bevel corner takes four
		// vertices: the inner point d twice, and the outer side once per normal, which cuts the
		// corner flat.
		if (join == 0)
		{
			push(q, straight || reverse ? ns : d);
			push(q, straight || reverse ? -ns : -d);
			if (reverse)
				push(q, nt), push(q, -nt);
		}
		else if (straight)
		{
			// This branch moves s and lenS on but leaves ns as it is, unlike the end of edge, and
			// that decides the vertices of the next joint.
			push(q, nt);
			push(q, -nt);
			s = t, lenS = lenT;
			return;
		}
		else if (reverse)
			push(q, ns), push(q, -ns), push(q, nt), push(q, -nt);
		else if (det > 0)
			push(q, d), push(q, -ns), push(q, d), push(q, -nt);
		else
			push(q, ns), push(q, -d), push(q, nt), push(q, -d);
		s = t, lenS = lenT, ns = nt;
	};

	for (size_t i = 1; i < n; i++)
		edge(p(i - 1), p(i));
	// An open line is extended past its last point along the last segment, so it ends straight; a
	// closed one turns towards p(1), as its first joint does.
	edge(p(n - 1), looping ? p(1) : p(n - 1) + s);

	Reference ref;
	size_t m = normals.size();
	size_t extra = overdraw && join != 2 ? 2 : 0;
	if (overdraw)
		ref.overdrawCount = join == 2 ? 4 * m - 8 : 2 * m + (looping ? 0 : 2);
	// Sized once for everything, since ov and v below point into this vector and a later resize
	// would invalidate them.
	ref.v.assign(m + extra + ref.overdrawCount, Vector());
	for (size_t i = 0; i < m; i++)
		ref.v[i] = anchors[i] + normals[i];
	ref.vertexCount = m;
	ref.overdrawStart = m + extra;
	auto unit = [pixel](Vector a) {
		a.normalize(pixel);
		return a;
	};
	Vector *ov = ref.v.data() + ref.overdrawStart;
	const Vector *v = ref.v.data();
	if (overdraw && join != 2)
	{
		// Goes along the even vertices and back along the odd ones: for m = 4 the order is 0, 2,
		// 3, 1. Each core vertex is followed by its copy one pixel further out. m is even because
		// edge pushes pairs.
		for (size_t i = 0; i + 1 < m; i += 2)
		{
			ov[i] = v[i];
			ov[i + 1] = v[i] + unit(normals[i]);
			ov[m + i] = v[m - 1 - i];
			ov[m + i + 1] = v[m - 1 - i] + unit(normals[m - 1 - i]);
		}
		if (!looping)
		{
			// Widens both ends and then repeats the first two vertices to close the ring. For the
			// line from 0 to 10, entries 1 and 7 move to x = -1, and entries 3 and 5 to x = 11.
			Vector sp = unit(ov[1] - ov[3]);
			ov[1] += sp;
			ov[ref.overdrawCount - 3] += sp;
			sp = unit(ov[m - 1] - ov[m - 3]);
			ov[m - 1] += sp;
			ov[m + 1] += sp;
			ov[ref.overdrawCount - 2] = ov[0];
			ov[ref.overdrawCount - 1] = ov[1];
		}
		// Repeating the last core vertex and the first fringe vertex lets one strip run on from
		// core to fringe through triangles without area.
		ref.v[m] = ref.v[m - 1];
		ref.v[m + 1] = ref.v[ref.overdrawStart];
	}
	if (overdraw && join == 2)
	{
		// Starts at 2 to skip the first end pair. Each quad gives four fringe quads, 16 vertices;
		// with m = 12 two quads fill 32 of the 40 slots and the last 8 stay zero.
		for (size_t i = 2; i + 3 < m; i += 4)
		{
			Vector a[4] = { v[i], v[i + 1], v[i + 2], v[i + 3] };
			Vector s1 = unit(a[0] - a[3]), t1 = unit(a[0] - a[1]);
			Vector quad[16] = { a[0], a[0] + s1 + t1, a[1] + s1 - t1, a[1], a[1], a[1] + s1 - t1, a[2] - s1 - t1, a[2],
			                    a[2], a[2] - s1 - t1, a[3] - s1 + t1, a[3], a[3], a[3] - s1 + t1, a[0] + s1 + t1, a[0] };
			std::copy(quad, quad + 16, ov + 4 * (i - 2));
		}
	}
	if (join == 2)
	{
		// Must follow the fringe loop, which reads the unshifted indices.
		for (size_t i = 2; i < m; i++)
			ref.v[i - 2] = ref.v[i];
		for (size_t i = m - 4; i < m; i++)
			ref.v[i] = Vector();
		ref.vertexCount = m - 4;
	}
	return ref;
}

} // anonymous namespace

// Random lines, with repeated points, reversals and closed outlines mixed in,
// against the plain tracer: the same vertices in the same order, for every
// join and style.
TEST(Polyline, MatchesAPlainTracerOnRandomLines)
{
	// The fixed seed repeats the same lines on each run with the same standard library, so a trial
	// number in a failure message can be found again.
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
	std::uniform_int_distribution<int> kind(0, 9);

	for (int trial = 0; trial < 300; trial++)
	{
		size_t n = 2 + trial % 13;
		std::vector<float> c;
		for (size_t i = 0; i < n; i++)
		{
			int k = kind(rng);
			if (i > 0 && k == 0)
				c.insert(c.end(), { c[c.size() - 2], c[c.size() - 1] }); // repeated point
			else if (i > 1 && k == 1)
				c.insert(c.end(), { c[c.size() - 4], c[c.size() - 3] }); // straight back
			else if (i > 0 && k == 2)
			{
				// on in the same direction
				float x = c[c.size() - 2], y = c[c.size() - 1];
				// The second point has no predecessor but one, so a point one unit to the left is
				// assumed: after (x, y) comes (x + 1, y).
				float px = i > 1 ? c[c.size() - 4] : x - 1, py = i > 1 ? c[c.size() - 3] : y;
				c.insert(c.end(), { 2 * x - px, 2 * y - py });
			}
			else
				c.insert(c.end(), { coord(rng), coord(rng) });
		}
		if (trial % 4 == 3 && n > 2)
			c.insert(c.end(), { c[0], c[1] }); // closed outline

		float hw = 0.5f + (float) (trial % 5);
		for (int join = 0; join < 3; join++)
		{
			for (bool overdraw : { false, true })
			{
				std::unique_ptr<Polyline> line = makeLine(join);
				// The third argument is 0 here, while the other tests pass the coordinate count;
				// the tracer has no such input, so the expected vertices do not depend on it.
				line->render(c.data(), c.size(), 0, hw, 1.0f, overdraw);
				Reference ref = traceReference(join, c, hw, 1.0f, overdraw);
				std::string what = "trial " + std::to_string(trial) + " join " + std::to_string(join) +
				                   (overdraw ? " smooth" : " rough");

				ASSERT_EQ(line->getVertexCount(), ref.vertexCount) << what;
				// Without a fringe the none join's zeroed slots are not drawn.
				ASSERT_EQ(line->getTotalVertexCount(), overdraw ? ref.v.size() : ref.vertexCount) << what;
				// The loop below also reads the none join's zeroed slots, which the total count
				// leaves out for a rough line.
				ASSERT_GE(line->getVertexArraySize(), ref.v.size()) << what;
				if (overdraw)
				{
					ASSERT_EQ(line->getOverdrawVertexStart(), ref.overdrawStart) << what;
					ASSERT_EQ(line->getOverdrawVertexCount(), ref.overdrawCount) << what;
				}
				const Vector *v = line->getVertices();
				for (size_t i = 0; i < ref.v.size(); i++)
				{
					// Grows with the coordinates, as float rounding does: about 0.02 at (100,
					// 100).
					float tol = 1e-4f * (1.0f + std::fabs(ref.v[i].x) + std::fabs(ref.v[i].y));
					ASSERT_NEAR(v[i].x, ref.v[i].x, tol) << what << " vertex " << i;
					ASSERT_NEAR(v[i].y, ref.v[i].y, tol) << what << " vertex " << i;
				}
			}
		}
	}
}
