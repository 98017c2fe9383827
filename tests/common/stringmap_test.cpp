/*
 * Checks a two-way map between names and enum values, including failed lookups, a value outside
 * the bound and the hash function.
 */
#include "common/StringMap.h"

#include <gtest/gtest.h>

using namespace voze;

enum Fruit
{
	APPLE,
	PEAR,
	PLUM,
	// Has to stay last: it is the bound given to the map, so valid values are 0 to 2.
	FRUIT_MAX
};

static const StringMap<Fruit, FRUIT_MAX>::Entry fruitEntries[] = {
	{ "apple", APPLE },
	{ "pear", PEAR },
	{ "plum", PLUM },
};

TEST(StringMap, BothDirections)
{
	StringMap<Fruit, FRUIT_MAX> fruits(fruitEntries);
	// Twice the bound: 2 * 3.
	EXPECT_EQ(fruits.slots(), 6u);
	for (const auto &e : fruitEntries)
	{
		Fruit f;
		ASSERT_TRUE(fruits.find(e.key, f));
		EXPECT_EQ(f, e.value);
		const char *name = nullptr;
		ASSERT_TRUE(fruits.find(e.value, name));
		EXPECT_STREQ(name, e.key);
	}
	Fruit f;
	EXPECT_FALSE(fruits.find("banana", f));
	EXPECT_FALSE(fruits.find("", f));
	const char *name = nullptr;
	// 7 lies beyond the bound, so the reverse lookup must refuse it.
	EXPECT_FALSE(fruits.find((Fruit) 7, name));
}

TEST(StringMap, OutOfBoundsValueIsReportedAndNotReversible)
{
	StringMap<Fruit, FRUIT_MAX> fruits(fruitEntries);
	testing::internal::CaptureStdout();
	// 3 equals FRUIT_MAX and is the first value out of range. The result is false although the
	// name is stored.
	EXPECT_FALSE(fruits.add("kiwi", (Fruit) 3));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Constant kiwi out of bounds with 3!\n");
	const char *name = nullptr;
	EXPECT_FALSE(fruits.find((Fruit) 3, name));
	Fruit f;
	EXPECT_TRUE(fruits.find("kiwi", f)); // the forward slot was still used
}

TEST(StringMap, Djb2UsesSignedBytes)
{
	typedef StringMap<Fruit, FRUIT_MAX> Map;
	// 5381 * 33 + 'a'
	EXPECT_EQ(Map::djb2("a"), 5381u * 33u + 97u);
	// A byte above 127 counts as negative.
	EXPECT_EQ(Map::djb2("\xff"), 5381u * 33u - 1u);
}
