#include "modules/graphics/opengl/GLBuffer.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>

using voze::graphics::opengl::QuadIndices;

// Without a context the pattern of the shared buffer is still known: the
// indices it holds (or will hold once a context exists) are read through it.
TEST(QuadIndices, IndexSizeFollowsTheLargestRequest)
{
	QuadIndices small(16383);
	EXPECT_EQ(small.getElementSize(), sizeof(uint16_t));
	EXPECT_EQ(small.getType(16383), (GLenum) GL_UNSIGNED_SHORT);

	uint16_t i16[12];
	small.copyIndices(i16, 0, 2);
	const uint16_t want[] = { 0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7 };
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(i16[i], want[i]) << i;

	QuadIndices large(16384);
	EXPECT_EQ(large.getElementSize(), sizeof(uint32_t));

	// Smaller requests keep the large buffer, and must read it as 32-bit.
	QuadIndices later(10);
	EXPECT_EQ(later.getElementSize(), sizeof(uint32_t));
	EXPECT_EQ(later.getType(10), (GLenum) GL_UNSIGNED_INT);
	EXPECT_EQ(later.getIndexCount(10), 60u);
	uint32_t i32[6];
	later.copyIndices(i32, 16383, 1);
	EXPECT_EQ(i32[5], 4u * 16383 + 3);
}

TEST(QuadIndices, RejectsInvalidCounts)
{
	EXPECT_THROW(QuadIndices(0), voze::Exception);
	EXPECT_THROW(QuadIndices(178956971), voze::Exception);
}
