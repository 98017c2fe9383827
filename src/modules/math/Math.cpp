#include "modules/math/Math.h"

#include "common/Exception.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cfloat>
#include <cstdint>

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

// The reflex vertices of a polygon being clipped, in a 2-d tree, for the
// question "does any of them lie inside or on this triangle". The answer is
// exactly that of asking every one with inTriangle, in float as written
// above: the tree only skips boxes in which no point can pass that float
// test, judged with a bound on its rounding error. Triangles too flat for the
// bound (and polygons with coordinates the bound does not cover) ask every
// remaining vertex.
class ReflexIndex
{
public:
	ReflexIndex(const std::vector<Vector> &polygon, const std::vector<size_t> &reflex)
		: polygon(polygon), order(reflex), alive(polygon.size(), false), leafOf(polygon.size(), 0)
	{
		for (size_t i : reflex)
			alive[i] = true;
		bounded = true;
		for (size_t i = 0; i < polygon.size(); i++)
		{
			const Vector &p = polygon[i];
			if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e18f || std::fabs(p.y) > 1e18f)
				bounded = false;
		}
		if (!order.empty())
			build(0, order.size(), SIZE_MAX);
	}

	void remove(size_t vertex)
	{
		if (!alive[vertex])
			return;
		alive[vertex] = false;
		for (size_t n = leafOf[vertex]; n != SIZE_MAX; n = nodes[n].parent)
			nodes[n].alive--;
	}

	// Whether a remaining reflex vertex other than ia, ib, ic lies inside or on
	// the triangle.
	bool anyInTriangle(size_t ia, size_t ib, size_t ic)
	{
		if (nodes.empty() || nodes[0].alive == 0)
			return false;
		const Vector &a = polygon[ia], &b = polygon[ib], &c = polygon[ic];
		// The three tests of inTriangle: point p against edge s -> d, on the
		// side of r.
		Edge edges[3] = { edge(b, c, a), edge(a, c, b), edge(a, b, c) };
		bool prune = bounded && edges[0].usable && edges[1].usable && edges[2].usable;

		stack.clear();
		stack.push_back(0);
		while (!stack.empty())
		{
			const Node &n = nodes[stack.back()];
			stack.pop_back();
			if (n.alive == 0)
				continue;
			if (prune && (excludes(edges[0], n) || excludes(edges[1], n) || excludes(edges[2], n)))
				continue;
			if (n.left == SIZE_MAX)
			{
				for (size_t k = n.lo; k < n.hi; k++)
				{
					size_t v = order[k];
					if (alive[v] && v != ia && v != ib && v != ic && inTriangle(polygon[v], a, b, c))
						return true;
				}
				continue;
			}
			stack.push_back(n.left);
			stack.push_back(n.right);
		}
		return false;
	}

private:
	struct Node
	{
		size_t lo, hi;
		size_t left, right, parent;
		size_t alive;
		double minx, maxx, miny, maxy;
	};

	// onSameSide(p, r, s, d) computes, in float, l = cross(d - s, p - s) and
	// m = cross(d - s, r - s) and passes when l * m >= 0. Each of those
	// cross products is within 4.01 u (|dx| |dy'| + |dy| |dx'|) of its exact
	// value (u = 2^-24, the unit roundoff of float; with or without fused
	// multiply-adds), plus what subnormal results lose.
	struct Edge
	{
		double sx, sy, px, py; // start and d - s, as float computes d - s
		double sign;           // sign of m, exact and as float computes it
		double margin;         // what l must stay below -sign * margin by
		bool usable;
	};

	static constexpr double ROUNDING = 4.01 / 16777216.0 + 1e-12;
	static constexpr double TINY = 1e-43;

	static Edge edge(const Vector &s, const Vector &d, const Vector &r)
	{
		Edge e;
		e.sx = s.x;
		e.sy = s.y;
		e.px = (double) (d.x - s.x);
		e.py = (double) (d.y - s.y);
		double m = e.px * ((double) r.y - s.y) - e.py * ((double) r.x - s.x);
		double merr = ROUNDING * (std::fabs(e.px) * std::fabs((double) r.y - s.y) +
		                          std::fabs(e.py) * std::fabs((double) r.x - s.x)) + TINY;
		e.sign = m > 0 ? 1.0 : -1.0;
		// A product with a float m this far from 0 only rounds to 0 for an l
		// of less than this.
		double mfloat = std::fabs(m) - merr;
		e.usable = mfloat > 1e-30 && std::fabs(m) > 2.0 * merr;
		e.margin = e.usable ? 16.0 * FLT_MIN / mfloat + TINY : 0.0;
		return e;
	}

	// True when no point of the box can pass the float test of this edge.
	static bool excludes(const Edge &e, const Node &n)
	{
		double best = -HUGE_VAL;
		const double xs[2] = { n.minx, n.maxx }, ys[2] = { n.miny, n.maxy };
		for (double x : xs)
			for (double y : ys)
				best = std::max(best, e.sign * (e.px * (y - e.sy) - e.py * (x - e.sx)));
		double dx = std::max(std::fabs(n.minx - e.sx), std::fabs(n.maxx - e.sx));
		double dy = std::max(std::fabs(n.miny - e.sy), std::fabs(n.maxy - e.sy));
		double err = ROUNDING * (std::fabs(e.px) * dy + std::fabs(e.py) * dx) * 1.01 + e.margin;
		return best < -err;
	}

	size_t build(size_t lo, size_t hi, size_t parent)
	{
		size_t id = nodes.size();
		nodes.push_back(Node());
		Node n;
		n.lo = lo;
		n.hi = hi;
		n.parent = parent;
		n.left = n.right = SIZE_MAX;
		n.alive = hi - lo;
		n.minx = n.miny = HUGE_VAL;
		n.maxx = n.maxy = -HUGE_VAL;
		for (size_t k = lo; k < hi; k++)
		{
			const Vector &p = polygon[order[k]];
			n.minx = std::min(n.minx, (double) p.x);
			n.maxx = std::max(n.maxx, (double) p.x);
			n.miny = std::min(n.miny, (double) p.y);
			n.maxy = std::max(n.maxy, (double) p.y);
		}
		if (hi - lo <= 8)
		{
			for (size_t k = lo; k < hi; k++)
				leafOf[order[k]] = id;
		}
		else
		{
			bool byX = n.maxx - n.minx >= n.maxy - n.miny;
			size_t mid = lo + (hi - lo) / 2;
			const std::vector<Vector> &pts = polygon;
			std::nth_element(order.begin() + lo, order.begin() + mid, order.begin() + hi, [&](size_t i, size_t j) {
				return byX ? pts[i].x < pts[j].x : pts[i].y < pts[j].y;
			});
			n.left = build(lo, mid, id);
			n.right = build(mid, hi, id);
		}
		nodes[id] = n;
		return id;
	}

	const std::vector<Vector> &polygon;
	std::vector<size_t> order;
	std::vector<bool> alive;
	std::vector<size_t> leafOf;
	std::vector<Node> nodes;
	std::vector<size_t> stack;
	bool bounded = false;
};

} // anonymous namespace

std::vector<Triangle> triangulate(const std::vector<Vector> &polygon)
{
	std::vector<Triangle> triangles;

	if (polygon.size() < 3)
		throw Exception("Not a polygon");
	if (polygon.size() == 3)
	{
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
		prevIdx[i] = i - 1;
		const Vector &lm = polygon[leftmost], &p = polygon[i];
		if (p.x < lm.x || (p.x == lm.x && p.y < lm.y))
			leftmost = i;
	}
	nextIdx[n - 1] = 0;
	prevIdx[0] = n - 1;

	if (turn(polygon[prevIdx[leftmost]], polygon[leftmost], polygon[nextIdx[leftmost]]) < 0.0f)
		nextIdx.swap(prevIdx);

	std::vector<size_t> reflexVerts;
	for (size_t i = 0; i < n; ++i)
	{
		if (turn(polygon[prevIdx[i]], polygon[i], polygon[nextIdx[i]]) < 0.0f)
			reflexVerts.push_back(i);
	}
	ReflexIndex reflex(polygon, reflexVerts);

	size_t vertexCount = n;
	size_t current = 1, skipped = 0;
	while (vertexCount > 3)
	{
		size_t next = nextIdx[current], prev = prevIdx[current];
		const Vector &a = polygon[prev], &b = polygon[current], &c = polygon[next];
		// An ear: a convex (or straight) turn with no remaining reflex vertex
		// inside or on it.
		if (turn(a, b, c) >= 0.0f && !reflex.anyInTriangle(prev, current, next))
		{
			triangles.push_back(Triangle(a, b, c));
			nextIdx[prev] = next;
			prevIdx[next] = prev;
			reflex.remove(current);
			--vertexCount;
			skipped = 0;
		}
		else if (++skipped > vertexCount)
			throw Exception("Cannot triangulate polygon.");
		current = next;
	}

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
