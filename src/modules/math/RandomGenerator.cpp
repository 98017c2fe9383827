/*
 * Steps a 64-bit state to produce random numbers, derives that state from a hashed seed, and saves
 * and restores it as hex text. Normal values are made in pairs from two uniform draws, so every
 * second randomNormal call leaves the state untouched.
 */
#include "modules/math/RandomGenerator.h"

#include "common/Exception.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace voze
{
namespace math
{

// Each step can be undone in wrapping 64-bit arithmetic, so two different keys never give the same
// result.
uint64_t RandomGenerator::hash(uint64_t key)
{
	// Thomas Wang's 64-bit integer hash.
	key = (~key) + (key << 21);
	key = key ^ (key >> 24);
	key = (key + (key << 3)) + (key << 8);
	key = key ^ (key >> 14);
	key = (key + (key << 2)) + (key << 4);
	key = key ^ (key >> 28);
	key = key + (key << 31);
	return key;
}

RandomGenerator::RandomGenerator()
	: last_randomnormal(std::numeric_limits<double>::infinity())
{
	// The fixed default seed, so an unseeded generator is still reproducible.
	Seed s;
	s.b32.low = 0xCBBF7A44;
	s.b32.high = 0x0139408D;
	setSeed(s);
}

uint64_t RandomGenerator::rand()
{
	rng_state ^= (rng_state >> 12);
	rng_state ^= (rng_state << 25);
	rng_state ^= (rng_state >> 27);
	// The multiplication shapes only the returned value; the stored state moves by the three
	// shifts alone.
	return rng_state * 0x2545F4914F6CDD1DULL;
}

double RandomGenerator::randomNormal(double stddev)
{
	// Infinity marks the spare as empty. It is stored unscaled, so this call's stddev applies even
	// if the previous one differed.
	if (last_randomnormal != std::numeric_limits<double>::infinity())
	{
		double r = last_randomnormal;
		last_randomnormal = std::numeric_limits<double>::infinity();
		return r * stddev;
	}

	double u1 = random();
	double u2 = random();
	double r = std::sqrt(-2.0 * std::log(1.0 - u1));
	double phi = 2.0 * M_PI * (1.0 - u2);

	last_randomnormal = r * std::cos(phi);
	return r * std::sin(phi) * stddev;
}

void RandomGenerator::setSeed(Seed newseed)
{
	seed = newseed;
	rng_state = hash(seed.b64);
	// xorshift never leaves state 0.
	if (rng_state == 0)
		rng_state = hash(rng_state);
}

void RandomGenerator::setState(const std::string &statestr)
{
	bool valid = statestr.size() >= 3 && statestr[0] == '0' && statestr[1] == 'x';
	uint64_t state = 0;

	// Parsed by hand: strtoull would also take a sign, spaces or a second "0x".
	for (size_t i = 2; valid && i < statestr.size(); i++)
	{
		char c = statestr[i];
		int digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
		{
			valid = false;
			break;
		}
		// The top four bits must be clear before the shift. A 17th digit therefore passes only
		// after a leading zero.
		if (state >> 60 != 0)
			valid = false; // More than 64 bits.
		else
			state = (state << 4) | (uint64_t) digit;
	}

	if (!valid)
		throw Exception("Invalid random state: %s", statestr.c_str());

	rng_state = state;
}

std::string RandomGenerator::getState() const
{
	// Holds "0x", 16 digits and the terminating zero.
	char buf[19];
	snprintf(buf, sizeof(buf), "0x%016llx", (unsigned long long) rng_state);
	return std::string(buf);
}

} // math
} // voze
