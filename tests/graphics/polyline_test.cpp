#include "modules/graphics/opengl/Polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace voze::graphics;
using namespace voze::graphics::opengl;

namespace
{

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
	const std::vector<Vector> &v = line.getVertices();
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
	const std::vector<Vector> &v = line.getVertices();
	EXPECT_NEAR(v[0].y, 0.7f, 1e-6);
	EXPECT_NEAR(v[1].y, -0.7f, 1e-6);

	float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
	for (size_t i = 6; i < v.size(); i++)
	{
		minx = std::min(minx, v[i].x);
		maxx = std::max(maxx, v[i].x);
		miny = std::min(miny, v[i].y);
		maxy = std::max(maxy, v[i].y);
	}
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
	const std::vector<Vector> &v = line.getVertices();
	EXPECT_NEAR(std::fabs(v[0].x), 1.0f, 1e-5);
	EXPECT_NEAR(std::fabs(v[0].y), 1.0f, 1e-5);
}

// Repeated points and lines that turn straight back must give finite
// vertices near the points: no division by a zero length, no miter at
// infinity.
TEST(Polyline, DegenerateSegmentsStayFiniteAndInBounds)
{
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

				const std::vector<Vector> &v = line->getVertices();
				ASSERT_LE(line->getTotalVertexCount(), v.size()) << what;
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
	EXPECT_EQ(line.getOverdrawVertexStart(), 12u);
	EXPECT_EQ(line.getOverdrawVertexCount(), 40u);
	EXPECT_EQ(line.getDrawMode(), (GLenum) GL_TRIANGLES);

	// The first quad spans the first segment: (a - n, a + n, b + n, b - n).
	const std::vector<Vector> &v = line.getVertices();
	EXPECT_NEAR(v[0].x, 0.0f, 1e-6);
	EXPECT_NEAR(v[2].x, 10.0f, 1e-6);
	EXPECT_NEAR(std::fabs(v[0].y), 0.7f, 1e-6);
	EXPECT_NEAR(v[0].y, -v[1].y, 1e-6);
}
