// The bare side of a 10,000-point rough miter line, shared by the
// benchmarks that compare graphics.line with plain C++ and GL.
#pragma once

#include <glad/gl.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace voze
{
namespace bench
{

struct Point
{
	float x, y;
};

// A miter-joined strip of half width hw, the geometry a rough line with
// miter joins has: at each point the joint of the segments meeting there.
// A corner gets the intersection of the two offset edges; a joint whose
// sine is below 0.05 counts as straight and keeps the incoming normal, or,
// when the line turns back on itself, ends the incoming band square and
// starts the outgoing one (four vertices); a repeated point keeps the
// incoming direction. After the last point the line goes on in its last
// direction. One attribute pointer and one strip draw.
inline size_t bareLine(const std::vector<Point> &p, float hw, std::vector<Point> &strip)
{
	size_t n = p.size();
	if (strip.size() < 4 * n)
		strip.resize(4 * n);
	Point *out = strip.data();

	float sx = p[1].x - p[0].x, sy = p[1].y - p[0].y;
	float lens = std::sqrt(sx * sx + sy * sy);
	float k = lens > 0 ? hw / lens : 0;
	float nsx = -sy * k, nsy = sx * k;
	auto joint = [&](Point q, float tx, float ty) {
		float lent = std::sqrt(tx * tx + ty * ty);
		float ntx, nty;
		if (lent > 0 && lent <= 3.4e38f)
		{
			float kt = hw / lent;
			ntx = -ty * kt, nty = tx * kt;
		}
		else
			tx = sx, ty = sy, lent = lens, ntx = nsx, nty = nsy;
		if (lens <= 0)
			sx = tx, sy = ty, lens = lent, nsx = ntx, nsy = nty;

		float det = sx * ty - sy * tx;
		float mx = nsx, my = nsy;
		bool reverse = false;
		if (lens > 0 && lent > 0)
		{
			if (std::fabs(det) >= 0.05f * (lens * lent))
			{
				float lambda = ((ntx - nsx) * ty - (nty - nsy) * tx) / det;
				mx = nsx + sx * lambda, my = nsy + sy * lambda;
			}
			else
				reverse = sx * tx + sy * ty <= 0;
		}
		out[0] = { q.x + mx, q.y + my };
		out[1] = { q.x - mx, q.y - my };
		out += 2;
		if (reverse)
		{
			out[0] = { q.x + ntx, q.y + nty };
			out[1] = { q.x - ntx, q.y - nty };
			out += 2;
		}
		sx = tx, sy = ty, lens = lent, nsx = ntx, nsy = nty;
	};
	for (size_t i = 0; i + 1 < n; i++)
		joint(p[i], p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
	joint(p[n - 1], sx, sy);

	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, strip.data());
	glDrawArrays(GL_TRIANGLE_STRIP, 0, (GLsizei) (out - strip.data()));
	return (size_t) (out - strip.data());
}

} // namespace bench
} // namespace voze
