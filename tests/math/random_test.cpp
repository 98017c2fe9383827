/*
 * Pins down the random generator's exact behaviour: fixed starting values, the text form of the
 * state, the cached normal value and the scaling of ranges. Most tests run two or more generators
 * side by side, and these agree only while each makes the same draws in the same order.
 */
#include "modules/math/RandomGenerator.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using voze::math::RandomGenerator;

namespace
{

RandomGenerator::Seed seed64(uint64_t v)
{
	RandomGenerator::Seed s;
	s.b64 = v;
	return s;
}

TEST(RandomGenerator, FreshGeneratorHasTheFixedSeedAndState)
{
	RandomGenerator rng;
	EXPECT_EQ(rng.getSeed().b32.low, 0xCBBF7A44u);
	EXPECT_EQ(rng.getSeed().b32.high, 0x0139408Du);
	EXPECT_EQ(rng.getState(), "0x0c2ea4bab1fa6908");
}

TEST(RandomGenerator, SeedZeroNeverGivesStateZero)
{
	RandomGenerator rng;
	rng.setSeed(seed64(0));
	// The seed is kept as given, but the state derived from it is a different, non-zero number.
	EXPECT_EQ(rng.getRawState(), 0x77CFA1EEF01BCA90ull);
	EXPECT_EQ(rng.getSeed().b64, 0u);
}

TEST(RandomGenerator, StateTextRoundTripReproducesTheSequence)
{
	RandomGenerator a;
	a.setSeed(seed64(42));
	// One draw moves the generator on, so the saved text describes a point inside the sequence and
	// not a freshly seeded state.
	a.rand();
	std::string saved = a.getState();
	// "0x" plus 16 hex digits.
	ASSERT_EQ(saved.size(), 18u);

	RandomGenerator b;
	b.setState(saved);
	EXPECT_EQ(b.getState(), saved);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(a.random(), b.random());
	// The seed is not part of the state.
	EXPECT_EQ(b.getSeed().b32.low, 0xCBBF7A44u);
}

TEST(RandomGenerator, StateTextIsPaddedAndAcceptsShortAndUpperCaseForms)
{
	RandomGenerator rng;
	rng.setState("0x1");
	EXPECT_EQ(rng.getState(), "0x0000000000000001");
	rng.setState("0xABCDEF");
	EXPECT_EQ(rng.getRawState(), 0xABCDEFull);
	// Leading zeros do not count towards the limit: these 34 digits still fit in 64 bits. A 1
	// followed by sixteen f digits needs 65 bits and is refused in the next test.
	rng.setState("0x000000000000000000ffffffffffffffff");
	EXPECT_EQ(rng.getRawState(), ~0ull);
}

TEST(RandomGenerator, InvalidStateTextIsRefusedAndKeepsTheState)
{
	// strtoull alone would let several of these pass, because it skips leading blanks, takes a
	// sign and stops quietly at the first character that is no digit.
	const char *bad[] = {
		"0x", "12", "", "0", "x12", "0X12", "0x12g", "0x 12", "0x-1", "0x+1",
		"0x0x12", "0x1ffffffffffffffff", " 0x12", "0x12 ",
	};
	for (const char *s : bad)
	{
		RandomGenerator rng;
		std::string before = rng.getState();
		try
		{
			rng.setState(s);
			// Reached only when setState did not throw.
			ADD_FAILURE() << "accepted '" << s << "'";
		}
		catch (const voze::Exception &e)
		{
			EXPECT_EQ(std::string(e.what()), std::string("Invalid random state: ") + s);
		}
		EXPECT_EQ(rng.getState(), before) << s;
	}
}

TEST(RandomGenerator, CachedNormalSurvivesReseeding)
{
	RandomGenerator a;
	// Normal values are made in pairs: this call returns one and caches the other.
	a.randomNormal(1.0);
	RandomGenerator b = a; // b has the same cached value
	double cached = b.randomNormal(1.0);

	a.setSeed(seed64(7));
	EXPECT_EQ(a.randomNormal(1.0), cached);
	// The cache is used once, then fresh pairs come from the new seed.
	RandomGenerator c;
	c.setSeed(seed64(7));
	// The cache of a is now empty and c never had one, so both make a fresh pair from seed 7.
	EXPECT_EQ(a.randomNormal(2.0), c.randomNormal(2.0));
}

TEST(RandomGenerator, RangesScaleTheSameDraw)
{
	// All three start from the same fixed state and draw once per round, so r also predicts the
	// values of b and c.
	RandomGenerator a, b, c;
	for (int i = 0; i < 100; i++)
	{
		double r = a.random();
		ASSERT_GE(r, 0.0);
		ASSERT_LE(r, 1.0);
		EXPECT_DOUBLE_EQ(b.random(10.0), r * 10.0);
		EXPECT_DOUBLE_EQ(c.random(-5.0, 5.0), -5.0 + r * 10.0);
	}
}

TEST(RandomGenerator, NormalValuesHaveTheRequestedSpread)
{
	RandomGenerator rng;
	// A fixed seed makes the sample the same on every run.
	rng.setSeed(seed64(12345));
	const int n = 20000;
	double sum = 0, sumsq = 0;
	for (int i = 0; i < n; i++)
	{
		double v = rng.randomNormal(3.0);
		ASSERT_TRUE(std::isfinite(v));
		sum += v;
		sumsq += v * v;
	}
	double mean = sum / n;
	double sd = std::sqrt(sumsq / n - mean * mean);
	// The standard error of the mean is 3 / sqrt(20000), about 0.021, so 0.1 leaves wide room.
	EXPECT_NEAR(mean, 0.0, 0.1);
	EXPECT_NEAR(sd, 3.0, 0.1);
}

} // namespace
