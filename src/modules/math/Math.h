#pragma once

#include "common/Module.h"
#include "modules/math/BezierCurve.h"
#include "modules/math/CompressedData.h"
#include "modules/math/Compressor.h"
#include "modules/math/Noise.h"
#include "modules/math/RandomGenerator.h"

#include <vector>

namespace voze
{
namespace math
{

struct Triangle
{
	Triangle(const Vector &a, const Vector &b, const Vector &c) : a(a), b(b), c(c) {}
	Vector a, b, c;
};

// Throws "Not a polygon" below 3 vertices and "Cannot triangulate polygon."
// when no ear is left (a self-intersecting outline).
std::vector<Triangle> triangulate(const std::vector<Vector> &polygon);
// Straight turns are allowed; self-intersection is not detected.
bool isConvex(const std::vector<Vector> &polygon);

// sRGB conversion of one component in 0 to 1. NaN gives NaN; values outside
// 0 to 1 follow the same formulas.
float gammaToLinear(float c);
float linearToGamma(float c);

// Noise in 0 to 1 (0.5 for NaN or infinite coordinates).
inline float noise1(float x) { return simplexNoise1(x) * 0.5f + 0.5f; }
inline float noise2(float x, float y) { return simplexNoise2(x, y) * 0.5f + 0.5f; }
inline float noise3(float x, float y, float z) { return perlinNoise3(x, y, z) * 0.5f + 0.5f; }
inline float noise4(float x, float y, float z, float w) { return perlinNoise4(x, y, z, w) * 0.5f + 0.5f; }

// The math module: the global random generator and compression.
class Math : public Module
{
public:
	Math();
	~Math() override {}

	ModuleType getModuleType() const override { return M_MATH; }
	const char *getName() const override { return "voze.math"; }

	RandomGenerator *getRandomGenerator() { return rng.get(); }

	// New CompressedData objects (one reference for the caller). Throw
	// "Invalid compression format." for a format without compressor.
	CompressedData *compress(Compressor::Format format, const char *bytes, size_t size, int level);
	CompressedData *compress(Compressor::Format format, const Data *data, int level);

	// malloc'd blocks for the caller to free().
	char *decompress(const CompressedData *data, size_t &decompressedSize);
	char *decompress(Compressor::Format format, const char *bytes, size_t size, size_t &decompressedSize);

private:
	StrongRef<RandomGenerator> rng;
};

} // math
} // voze
