/*
 * Checks that an Exception formats its message like printf and keeps it whole at any tested
 * length.
 */
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <string>

using voze::Exception;

TEST(Exception, FormatsLikePrintf)
{
	Exception e("Could not open file %s (%s)", "a.txt", "denied");
	EXPECT_STREQ(e.what(), "Could not open file a.txt (denied)");
}

TEST(Exception, KeepsLongMessagesWhole)
{
	for (size_t len : { 254u, 255u, 256u, 257u, 511u, 512u, 5000u })
	{
		std::string s(len, 'x');
		// A distinct last byte exposes a lost tail.
		s.back() = 'y';
		Exception e("%s", s.c_str());
		EXPECT_EQ(std::string(e.what()), s) << len;
	}
}
