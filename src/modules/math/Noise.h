#pragma once

namespace voze
{
namespace math
{

// Coherent noise: simplex noise in 1 and 2 dimensions, classic gradient
// (Perlin) noise in 3 and 4, each about -1 to 1. Deterministic (one fixed
// permutation). Any coordinate that is NaN or infinite gives 0.
float simplexNoise1(float x);
float simplexNoise2(float x, float y);
float perlinNoise3(float x, float y, float z);
float perlinNoise4(float x, float y, float z, float w);

} // math
} // voze
