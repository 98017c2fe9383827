/*
 * Cuts polygons into triangles by clipping ears, tests outlines for convexity, converts single
 * sRGB components and routes compression to the compressor for a format. The polygon functions
 * keep no state between calls and share one measure, the signed turn at a vertex between its two
 * neighbours. The Math methods look up a compressor, throw if there is none, and then either wrap
 * the malloc'd result in a CompressedData or hand it to the caller as it is.
 */
#include "modules/math/Math.h"

#include "common/Exception.h"

#include <cmath>
#include <cstdlib>
#include <list>

namespace voze
{
namespace math
{

namespace
{

// Cross product of (b - a) and (c - b): positive for a counter-clockwise turn.
inline float turn(const Vector &a, const Vector &b, const Vector &c)
{
	return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// Compares the signs of two cross products to see whether a and b lie on the same side of the line
// through c and d. A point on the line gives 0 and counts as being on either side.
inline bool onSameSide(const Vector &a, const Vector &b, const Vector &c, const Vector &d)
{
	float px = d.x - c.x, py = d.y - c.y;
	float l = px * (a.y - c.y) - py * (a.x - c.x);
	float m = px * (b.y - c.y) - py * (b.x - c.x);
	return l * m >= 0.0f;
}

// Inside or on the triangle a, b, c.
inline bool inTriangle(const Vector &p, const Vector &a, const Vector &b, const Vector &c)
{
	return onSameSide(p, a, b, c) && onSameSide(p, b, a, c) && onSameSide(p, c, a, b);
}

bool anyPointInTriangle(const std::list<const Vector *> &vertices, const Vector &a, const Vector &b, const Vector &c)
{
	for (const Vector *p : vertices)
	{
		// Corners are recognised by address, so the list must point into the same polygon that a,
		// b and c refer to.
		if (p != &a && p != &b && p != &c && inTriangle(*p, a, b, c))
			return true;
	}
	return false;
}

// A straight corner counts as an ear too, so collinear vertices are clipped as flat triangles.
// Only reflex vertices need testing: in a simple polygon, if some vertex lies inside the
// candidate, a reflex one does.
bool isEar(const Vector &a, const Vector &b, const Vector &c, const std::list<const Vector *> &reflex)
{
	return turn(a, b, c) >= 0.0f && !anyPointInTriangle(reflex, a, b, c);
}

} // anonymous namespace

std::vector<Triangle> triangulate(const std::vector<Vector> &polygon)
{
	std::vector<Triangle> triangles;

	if (polygon.size() < 3)
		throw Exception("Not a polygon");
	if (polygon.size() == 3)
	{
		// Keeps the winding of the input; the reordering below applies to larger polygons only.
		triangles.push_back(Triangle(polygon[0], polygon[1], polygon[2]));
		return triangles;
	}

	// A ring of indices, made to run counter-clockwise: the turn at the
	// leftmost vertex is convex whatever the shape.
	size_t n = polygon.size();
	std::vector<size_t> nextIdx(n), prevIdx(n);
	size_t leftmost = 0;
	for (size_t i = 0; i < n; ++i)
	{
		nextIdx[i] = i + 1;
		// For i = 0 this wraps to the largest size_t, and nextIdx ends with n; both are replaced
		// after the loop.
		prevIdx[i] = i - 1;
		const Vector &lm = polygon[leftmost], &p = polygon[i];
		if (p.x < lm.x || (p.x == lm.x && p.y < lm.y))
			leftmost = i;
	}
	nextIdx[n - 1] = 0;
	prevIdx[0] = n - 1;

	// Swapping the links reverses the walk without moving a vertex. For the clockwise square
	// (0,0), (0,1), (1,1), (1,0) the turn at (0,0) is -1, so the links are swapped.
	if (turn(polygon[prevIdx[leftmost]], polygon[leftmost], polygon[nextIdx[leftmost]]) < 0.0f)
		nextIdx.swap(prevIdx);

	std::list<const Vector *> reflexVerts;
	for (size_t i = 0; i < n; ++i)
	{
		if (turn(polygon[prevIdx[i]], polygon[i], polygon[nextIdx[i]]) < 0.0f)
			reflexVerts.push_back(&polygon[i]);
	}

	size_t vertexCount = n;
	// skipped counts rejected corners in a row. With 4 vertices left, the fifth rejection throws,
	// since a whole round has then found no ear.
	size_t current = 1, skipped = 0;
	while (vertexCount > 3)
	{
		size_t next = nextIdx[current], prev = prevIdx[current];
		const Vector &a = polygon[prev], &b = polygon[current], &c = polygon[next];
		if (isEar(a, b, c, reflexVerts))
		{
			triangles.push_back(Triangle(a, b, c));
			nextIdx[prev] = next;
			prevIdx[next] = prev;
			reflexVerts.remove(&b);
			--vertexCount;
			skipped = 0;
		}
		else if (++skipped > vertexCount)
			throw Exception("Cannot triangulate polygon.");
		current = next;
	}

	// Three linked vertices remain, so n vertices give n - 2 triangles.
	size_t next = nextIdx[current], prev = prevIdx[current];
	triangles.push_back(Triangle(polygon[prev], polygon[current], polygon[next]));
	return triangles;
}

bool isConvex(const std::vector<Vector> &polygon)
{
	if (polygon.size() < 3)
		return false;

	// The winding is set by the first turn; every other turn must agree or
	// be straight.
	size_t i = polygon.size() - 2, j = polygon.size() - 1, k = 0;
	float winding = turn(polygon[i], polygon[j], polygon[k]);
	// With 4 vertices the first turn is at vertex 3 and the loop takes those at 0, 1 and 2.
	while (k + 1 < polygon.size())
	{
		i = j;
		j = k;
		k++;
		if (winding * turn(polygon[i], polygon[j], polygon[k]) < 0.0f)
			return false;
	}
	return true;
}

float gammaToLinear(float c)
{
	// Negative values take this branch, so pow never gets a negative base.
	if (c <= 0.04045f)
		return c / 12.92f;
	return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linearToGamma(float c)
{
	if (c <= 0.0031308f)
		return c * 12.92f;
	return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Math::Math()
	: rng(new RandomGenerator(), StrongRef<RandomGenerator>::ACQUIRE)
{
}

CompressedData *Math::compress(Compressor::Format format, const Data *data, int level)
{
	return compress(format, (const char *) data->getData(), data->getSize(), level);
}

CompressedData *Math::compress(Compressor::Format format, const char *bytes, size_t size, int level)
{
	Compressor *compressor = Compressor::getCompressor(format);
	if (compressor == nullptr)
		throw Exception("Invalid compression format.");

	size_t compressedSize = 0;
	char *cbytes = compressor->compress(format, bytes, size, level, compressedSize);
	try
	{
		// The new object owns the block; it is freed below only if construction fails.
		return new CompressedData(format, cbytes, compressedSize, size, true);
	}
	catch (...)
	{
		free(cbytes);
		throw;
	}
}

char *Math::decompress(const CompressedData *data, size_t &decompressedSize)
{
	// A hint for the zlib decoder's first buffer; LZ4 reads its own header instead. The size
	// actually produced replaces it.
	decompressedSize = data->getDecompressedSize();
	Compressor *compressor = Compressor::getCompressor(data->getFormat());
	if (compressor == nullptr)
		throw Exception("Invalid compression format.");
	return compressor->decompress(data->getFormat(), (const char *) data->getData(), data->getSize(), decompressedSize);
}

char *Math::decompress(Compressor::Format format, const char *bytes, size_t size, size_t &decompressedSize)
{
	Compressor *compressor = Compressor::getCompressor(format);
	if (compressor == nullptr)
		throw Exception("Invalid compression format.");
	decompressedSize = 0;
	return compressor->decompress(format, bytes, size, decompressedSize);
}

} // math
} // voze
