// Stefan Gustavson's public-domain noise functions (SimplexNoise1234 for 1D
// and 2D, Noise1234 for 3D and 4D), with the same tables, gradients and
// output scaling, so the patterns games were made with stay the same.

#include "modules/math/Noise.h"

#include <cmath>

namespace voze
{
namespace math
{

namespace
{

// Ken Perlin's permutation.
constexpr unsigned char permutation[256] = {
	151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23,
	190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174,
	20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230,
	220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
	200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118,
	126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163,
	70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246,
	97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181,
	199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141,
	128, 195, 78, 66, 215, 61, 156, 180,
};

// The permutation twice, so lookups of sums need no wrapping.
struct DoubledPermutation
{
	// The largest index used is 255 + 1 + 255 = 511: a masked cell number, a corner step of 1 and
	// a permutation entry.
	unsigned char v[512];
	constexpr DoubledPermutation() : v()
	{
		for (int i = 0; i < 512; i++)
			v[i] = permutation[i & 255];
	}
};

constexpr DoubledPermutation doubled;
constexpr const unsigned char *perm = doubled.v;

// Every float at or beyond 2^24 is a whole number, and the lattice repeats
// every 256 units, so such coordinates are folded into -256 to 256 exactly.
// This keeps the integer conversions below defined for any finite input.
inline float fold(float x)
{
	// fmod is exact and keeps the sign: 16777218 becomes 2 and -16777218 becomes -2.
	return std::fabs(x) >= 16777216.0f ? std::fmod(x, 256.0f) : x;
}

inline int fastfloor(float x)
{
	// The cast truncates towards zero, which is one too high for negative fractions: -1.5 gives
	// -1, which is above x, so the result is -2. A whole number such as -2.0 stays as it is.
	int i = (int) x;
	return (float) i <= x ? i : i - 1;
}

inline bool finite(float a)
{
	return std::isfinite(a);
}

// Picks a slope of 1 to 8 from the low three bits and its sign from the fourth. Hash 11 has low
// bits 3 and the sign bit set, so the result is -4 * x.
float grad1(int hash, float x)
{
	int h = hash & 15;
	float grad = 1.0f + (h & 7); // 1 to 8
	if (h & 8)
		grad = -grad;
	return grad * x;
}

// Selects one of eight gradients, in which one coordinate counts once and the other twice. Hash 5
// takes u = y and v = x, negates u and gives -y + 2x.
float grad2(int hash, float x, float y)
{
	int h = hash & 7;
	float u = h < 4 ? x : y;
	float v = h < 4 ? y : x;
	return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

// Adds two of the three coordinates, each with its own sign. That makes 12 distinct gradients for
// 16 hash values, so 12 to 15 repeat earlier ones: 13 gives -y + z, just as 9 does.
float grad3(int hash, float x, float y, float z)
{
	int h = hash & 15;
	float u = h < 8 ? x : y;
	float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
	return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// Adds three of the four coordinates with separate signs, giving 32 distinct gradients. The ranges
// of h decide which coordinate is left out: t below 8, z below 16, y below 24 and x from there on.
float grad4(int hash, float x, float y, float z, float t)
{
	int h = hash & 31;
	float u = h < 24 ? x : y;
	float v = h < 16 ? y : z;
	float w = h < 8 ? z : t;
	return ((h & 1) ? -u : u) + ((h & 2) ? -v : v) + ((h & 4) ? -w : w);
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero first and second derivatives at both ends. This
// lets neighbouring cells join without a visible crease.
inline float fade(float t)
{
	return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float lerp(float t, float a, float b)
{
	return a + t * (b - a);
}

} // anonymous namespace

// Adds the pull of the two whole numbers around x, each fading out as (1 - d * d)^4 with distance
// d. At a whole number the result is 0: the near gradient is multiplied by 0 and the far weight is
// 0.
float simplexNoise1(float x)
{
	if (!finite(x))
		return 0.0f;
	x = fold(x);

	int i0 = fastfloor(x);
	int i1 = i0 + 1;
	float x0 = x - i0;
	float x1 = x0 - 1.0f;

	float t0 = 1.0f - x0 * x0;
	t0 *= t0;
	// The mask wraps negative cells as well: -1 becomes 255.
	float n0 = t0 * t0 * grad1(perm[i0 & 0xff], x0);

	float t1 = 1.0f - x1 * x1;
	t1 *= t1;
	float n1 = t1 * t1 * grad1(perm[i1 & 0xff], x1);

	// The maximum of n0 + n1 is 8 * (3/4)^4 = 2.53125: scale into -1 to 1.
	return 0.395f * (n0 + n1);
}

float simplexNoise2(float x, float y)
{
	if (!finite(x) || !finite(y))
		return 0.0f;
	x = fold(x);
	y = fold(y);

	const float F2 = 0.366025403f; // (sqrt(3) - 1) / 2
	const float G2 = 0.211324865f; // (3 - sqrt(3)) / 6

	// Skew into the simplex grid to find the cell.
	float s = (x + y) * F2;
	int i = fastfloor(x + s);
	int j = fastfloor(y + s);

	// Unskews the cell origin back into x, y space, so that x0 and y0 are plain distances from it.
	// For (1, 0) the cell is i = 1, j = 0 and t is about 0.211, which puts both x0 and y0 at about
	// 0.211.
	float t = (float) (i + j) * G2;
	float x0 = x - (i - t);
	float y0 = y - (j - t);

	// Lower or upper triangle of the cell.
	int i1 = x0 > y0 ? 1 : 0;
	int j1 = x0 > y0 ? 0 : 1;

	// One step along a skewed axis moves 1 - G2 on that axis and -G2 on the other, hence the added
	// G2. The far corner takes both steps, hence 2 * G2.
	float x1 = x0 - i1 + G2;
	float y1 = y0 - j1 + G2;
	float x2 = x0 - 1.0f + 2.0f * G2;
	float y2 = y0 - 1.0f + 2.0f * G2;

	int ii = i & 0xff;
	int jj = j & 0xff;

	float n0 = 0.0f, n1 = 0.0f, n2 = 0.0f;

	float t0 = 0.5f - x0 * x0 - y0 * y0;
	// A corner reaches only as far as sqrt(0.5). The sign must be tested before squaring, which
	// would turn a negative weight into a positive one.
	if (t0 >= 0.0f)
	{
		t0 *= t0;
		n0 = t0 * t0 * grad2(perm[ii + perm[jj]], x0, y0);
	}

	float t1 = 0.5f - x1 * x1 - y1 * y1;
	if (t1 >= 0.0f)
	{
		t1 *= t1;
		n1 = t1 * t1 * grad2(perm[ii + i1 + perm[jj + j1]], x1, y1);
	}

	float t2 = 0.5f - x2 * x2 - y2 * y2;
	if (t2 >= 0.0f)
	{
		t2 *= t2;
		n2 = t2 * t2 * grad2(perm[ii + 1 + perm[jj + 1]], x2, y2);
	}

	return 40.0f * (n0 + n1 + n2);
}

float perlinNoise3(float x, float y, float z)
{
	if (!finite(x) || !finite(y) || !finite(z))
		return 0.0f;
	x = fold(x);
	y = fold(y);
	z = fold(z);

	int ix0 = fastfloor(x), iy0 = fastfloor(y), iz0 = fastfloor(z);
	// The fractions need the unmasked cell numbers, so the masks come afterwards. The upper
	// neighbours are masked after adding 1, so that cell 255 is followed by cell 0.
	float fx0 = x - ix0, fy0 = y - iy0, fz0 = z - iz0;
	float fx1 = fx0 - 1.0f, fy1 = fy0 - 1.0f, fz1 = fz0 - 1.0f;
	int ix1 = (ix0 + 1) & 0xff, iy1 = (iy0 + 1) & 0xff, iz1 = (iz0 + 1) & 0xff;
	ix0 &= 0xff;
	iy0 &= 0xff;
	iz0 &= 0xff;

	float r = fade(fz0);
	float t = fade(fy0);
	float s = fade(fx0);

	// The four corners on the lower x face are blended along z and then y into n0; the upper x
	// face gives n1 in the same way. Each offset has to match its corner: ix1 goes with fx1, iz0
	// with fz0.
	float nxy0 = grad3(perm[ix0 + perm[iy0 + perm[iz0]]], fx0, fy0, fz0);
	float nxy1 = grad3(perm[ix0 + perm[iy0 + perm[iz1]]], fx0, fy0, fz1);
	float nx0 = lerp(r, nxy0, nxy1);
	nxy0 = grad3(perm[ix0 + perm[iy1 + perm[iz0]]], fx0, fy1, fz0);
	nxy1 = grad3(perm[ix0 + perm[iy1 + perm[iz1]]], fx0, fy1, fz1);
	float nx1 = lerp(r, nxy0, nxy1);
	float n0 = lerp(t, nx0, nx1);

	nxy0 = grad3(perm[ix1 + perm[iy0 + perm[iz0]]], fx1, fy0, fz0);
	nxy1 = grad3(perm[ix1 + perm[iy0 + perm[iz1]]], fx1, fy0, fz1);
	nx0 = lerp(r, nxy0, nxy1);
	nxy0 = grad3(perm[ix1 + perm[iy1 + perm[iz0]]], fx1, fy1, fz0);
	nxy1 = grad3(perm[ix1 + perm[iy1 + perm[iz1]]], fx1, fy1, fz1);
	nx1 = lerp(r, nxy0, nxy1);
	float n1 = lerp(t, nx0, nx1);

	return 0.936f * lerp(s, n0, n1);
}

float perlinNoise4(float x, float y, float z, float w)
{
	if (!finite(x) || !finite(y) || !finite(z) || !finite(w))
		return 0.0f;
	x = fold(x);
	y = fold(y);
	z = fold(z);
	w = fold(w);

	int ix0 = fastfloor(x), iy0 = fastfloor(y), iz0 = fastfloor(z), iw0 = fastfloor(w);
	float fx0 = x - ix0, fy0 = y - iy0, fz0 = z - iz0, fw0 = w - iw0;
	float fx1 = fx0 - 1.0f, fy1 = fy0 - 1.0f, fz1 = fz0 - 1.0f, fw1 = fw0 - 1.0f;
	int ix1 = (ix0 + 1) & 0xff, iy1 = (iy0 + 1) & 0xff, iz1 = (iz0 + 1) & 0xff, iw1 = (iw0 + 1) & 0xff;
	ix0 &= 0xff;
	iy0 &= 0xff;
	iz0 &= 0xff;
	iw0 &= 0xff;

	// The weights do not follow the order of the arguments: q belongs to w, r to z, t to y and s
	// to x.
	float q = fade(fw0);
	float r = fade(fz0);
	float t = fade(fy0);
	float s = fade(fx0);

	// The 16 corners, interpolated along w, z, y and finally x.
	auto corner = [&](int ix, int iy, int iz, int iw, float fx, float fy, float fz, float fw) {
		// The hash starts from w and works outwards to x, so the gradient depends on all four cell
		// numbers.
		return grad4(perm[ix + perm[iy + perm[iz + perm[iw]]]], fx, fy, fz, fw);
	};
	auto alongw = [&](int ix, int iy, int iz, float fx, float fy, float fz) {
		return lerp(q, corner(ix, iy, iz, iw0, fx, fy, fz, fw0), corner(ix, iy, iz, iw1, fx, fy, fz, fw1));
	};
	auto alongz = [&](int ix, int iy, float fx, float fy) {
		return lerp(r, alongw(ix, iy, iz0, fx, fy, fz0), alongw(ix, iy, iz1, fx, fy, fz1));
	};
	// Each level calls the one before it twice, so one alongy call covers 8 corners and the two
	// below cover all 16.
	auto alongy = [&](int ix, float fx) {
		return lerp(t, alongz(ix, iy0, fx, fy0), alongz(ix, iy1, fx, fy1));
	};

	return 0.87f * lerp(s, alongy(ix0, fx0), alongy(ix1, fx1));
}

} // math
} // voze
