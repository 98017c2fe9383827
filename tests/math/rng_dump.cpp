// Prints what the engine's RandomGenerator produces, for rng_model.py to
// compare with its own model of the generator.
//   rng_dump fresh | rng_dump seed <hex64> | rng_dump state <text>
// Output: the seed halves, the state, 8 raw values, 8 random() values and
// 6 randomNormal(1) values, one per line.
#include "modules/math/RandomGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using voze::math::RandomGenerator;

int main(int argc, char **argv)
{
	RandomGenerator rng;
	if (argc >= 3 && strcmp(argv[1], "seed") == 0)
	{
		RandomGenerator::Seed s;
		s.b64 = strtoull(argv[2], nullptr, 16);
		rng.setSeed(s);
	}
	else if (argc >= 3 && strcmp(argv[1], "state") == 0)
		rng.setState(argv[2]);
	else if (argc < 2 || strcmp(argv[1], "fresh") != 0)
		return 2;

	RandomGenerator::Seed s = rng.getSeed();
	printf("seed %08x %08x\n", s.b32.low, s.b32.high);
	printf("state %s\n", rng.getState().c_str());
	for (int i = 0; i < 8; i++)
		printf("rand %016llx\n", (unsigned long long) rng.rand());
	for (int i = 0; i < 8; i++)
		printf("random %.17g\n", rng.random());
	for (int i = 0; i < 6; i++)
		printf("normal %.17g\n", rng.randomNormal(1.0));
	return 0;
}
