// A Box2D assertion that no wrapper check catches still must not end the
// process: it arrives as the engine's exception.

#include "common/Exception.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>

// Declared by <assert.h> only when assertions are on.
extern "C" void __assert_fail(const char *, const char *, unsigned int, const char *) noexcept __attribute__((noreturn));

TEST(PhysicsAssertBridge, Box2DAssertionBecomesException)
{
	b2PolygonShape shape;
	b2Vec2 points[2] = { b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f) };
	try
	{
		shape.Set(points, 2);
		FAIL() << "Box2D accepted a two-point polygon";
	}
	catch (const voze::Exception &e)
	{
		EXPECT_EQ(std::string(e.what()), "Box2D assertion failed: 3 <= count && count <= 8");
	}
}

TEST(PhysicsAssertBridge, OtherAssertionsStillAbort)
{
	EXPECT_DEATH({ __assert_fail("1 == 2", "elsewhere.c", 1, "f"); }, "1 == 2");
}
