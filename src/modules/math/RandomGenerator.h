#pragma once

#include "common/Object.h"

#include <cstdint>
#include <string>

namespace voze
{
namespace math
{

// A seedable 64-bit xorshift* generator. The sequence for a seed is fixed:
// games rely on replaying it (level generation, lockstep multiplayer), so the
// arithmetic here must not change. Not locked: each user owns its own
// generator, or uses it from one thread only.
class RandomGenerator : public Object
{
public:
	// The seed as one 64-bit number or as two 32-bit halves (Lua numbers
	// cannot hold every 64-bit value, so Lua passes the halves).
	union Seed
	{
		uint64_t b64;
		struct
		{
			uint32_t low;
			uint32_t high;
		} b32;
	};

	RandomGenerator();
	~RandomGenerator() override {}

	// The next raw 64-bit value.
	uint64_t rand();

	// A double in 0 to 1.
	double random() { return (double) rand() * (1.0 / 18446744073709551616.0); }
	// A double in 0 to max.
	double random(double max) { return random() * max; }
	// A double in min to max.
	double random(double min, double max) { return min + random() * (max - min); }

	// A normally distributed value with mean 0 (Box-Muller; the second value
	// of each pair is kept for the next call).
	double randomNormal(double stddev);

	// Sets the seed and the state derived from it. A cached normal value is
	// kept.
	void setSeed(Seed seed);
	Seed getSeed() const { return seed; }

	// The state as "0x" and 16 lower-case hex digits; setState takes the same
	// text (any number of digits that fits in 64 bits) and throws Exception
	// "Invalid random state: %s" otherwise. The seed is left unchanged.
	void setState(const std::string &statestr);
	std::string getState() const;

	// The state as a number (for tools and tests that compare sequences).
	uint64_t getRawState() const { return rng_state; }

	// The integer hash that turns a seed into a state (never 0 for a state).
	static uint64_t hash(uint64_t key);

private:
	Seed seed;
	uint64_t rng_state;
	double last_randomnormal;
};

} // math
} // voze
