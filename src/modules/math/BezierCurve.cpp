#include "modules/math/BezierCurve.h"

#include "common/Exception.h"

#include <cmath>

namespace voze
{
namespace math
{

namespace
{

// The most segments render may produce, (n - 1) * 2^depth: far past what can
// be drawn, and still a size a Lua table can take.
const int MAX_SEGMENTS_LOG2 = 24;

// Splits the points at t = 0.5 `depth` times; the result replaces points.
void subdivide(std::vector<Vector> &points, int depth)
{
	if (depth <= 0)
		return;

	// De Casteljau at t = 0.5, keeping both halves' control points.
	std::vector<Vector> left, right;
	left.reserve(points.size());
	right.reserve(points.size());

	for (size_t step = 1; step < points.size(); ++step)
	{
		left.push_back(points[0]);
		right.push_back(points[points.size() - step]);
		for (size_t i = 0; i < points.size() - step; ++i)
			points[i] = (points[i] + points[i + 1]) * 0.5f;
	}
	left.push_back(points[0]);
	right.push_back(points[0]);

	subdivide(left, depth - 1);
	subdivide(right, depth - 1);

	// right is in reverse order: the shared middle point is its last element.
	points = left;
	for (size_t i = right.size() - 1; i > 0; --i)
		points.push_back(right[i - 1]);
}

} // anonymous namespace

int BezierCurve::wrapIndex(int i, bool inserting, const char *what) const
{
	int n = (int) controlPoints.size();
	if (n == 0)
		throw Exception("Invalid control point index: the curve has no control points to %s.", what);
	// The same as adding the count while the index is negative, and
	// subtracting it while the index is past the end (insertion may use the
	// index one past the last point).
	if (i < 0)
		i = (i % n + n) % n;
	else if (inserting && i > n)
		i = (i - 1) % n + 1;
	else if (!inserting)
		i %= n;
	return i;
}

const Vector &BezierCurve::getControlPoint(int i) const
{
	return controlPoints[wrapIndex(i, false, "get")];
}

void BezierCurve::setControlPoint(int i, const Vector &point)
{
	controlPoints[wrapIndex(i, false, "set")] = point;
}

void BezierCurve::removeControlPoint(int i)
{
	controlPoints.erase(controlPoints.begin() + wrapIndex(i, false, "remove"));
}

void BezierCurve::insertControlPoint(const Vector &point, int i)
{
	// An empty curve takes its first point at any index.
	if (controlPoints.empty())
		i = 0;
	else
		i = wrapIndex(i, true, "insert");
	controlPoints.insert(controlPoints.begin() + i, point);
}

void BezierCurve::translate(const Vector &t)
{
	for (Vector &p : controlPoints)
		p = p + t;
}

void BezierCurve::rotate(double phi, const Vector &center)
{
	float c = (float) std::cos(phi), s = (float) std::sin(phi);
	for (Vector &p : controlPoints)
	{
		Vector v = p - center;
		p.x = c * v.x - s * v.y + center.x;
		p.y = s * v.x + c * v.y + center.y;
	}
}

void BezierCurve::scale(double s, const Vector &center)
{
	for (Vector &p : controlPoints)
		p = (p - center) * (float) s + center;
}

BezierCurve BezierCurve::getDerivative() const
{
	if (getDegree() < 1)
		throw Exception("Cannot derive a curve of degree < 1.");

	std::vector<Vector> forward(controlPoints.size() - 1);
	float degree = (float) getDegree();
	for (size_t i = 0; i < forward.size(); ++i)
		forward[i] = (controlPoints[i + 1] - controlPoints[i]) * degree;
	return BezierCurve(forward);
}

Vector BezierCurve::evaluate(double t) const
{
	if (controlPoints.size() < 2)
		throw Exception("Invalid Bezier curve: Not enough control points.");
	if (!(t >= 0.0 && t <= 1.0)) // also refuses NaN
		throw Exception("Invalid evaluation parameter: must be between 0 and 1");

	std::vector<Vector> points(controlPoints);
	float ft = (float) t;
	for (size_t step = 1; step < controlPoints.size(); ++step)
		for (size_t i = 0; i < controlPoints.size() - step; ++i)
			points[i] = points[i] * (1.0f - ft) + points[i + 1] * ft;
	return points[0];
}

BezierCurve BezierCurve::getSegment(double t1, double t2) const
{
	if (!(t1 >= 0.0) || !(t2 <= 1.0))
		throw Exception("Invalid segment parameters: must be between 0 and 1");
	if (!(t1 < t2))
		throw Exception("Invalid segment parameters: t1 must be smaller than t2");
	if (controlPoints.empty())
		throw Exception("Invalid Bezier curve: Not enough control points.");

	// Split at t2 keeping the part from 0 to t2, then split that at t1 / t2
	// keeping the second part.
	std::vector<Vector> points(controlPoints), left, right;
	left.reserve(points.size());
	right.reserve(points.size());
	float ft2 = (float) t2;
	for (size_t step = 1; step < points.size(); ++step)
	{
		left.push_back(points[0]);
		for (size_t i = 0; i < points.size() - step; ++i)
			points[i] = points[i] + (points[i + 1] - points[i]) * ft2;
	}
	left.push_back(points[0]);

	float s = (float) (t1 / t2);
	for (size_t step = 1; step < left.size(); ++step)
	{
		right.push_back(left[left.size() - step]);
		for (size_t i = 0; i < left.size() - step; ++i)
			left[i] = left[i] + (left[i + 1] - left[i]) * s;
	}
	right.push_back(left[0]);

	// right runs from t2 back to t1.
	return BezierCurve(std::vector<Vector>(right.rbegin(), right.rend()));
}

std::vector<Vector> BezierCurve::render(int accuracy) const
{
	if (controlPoints.size() < 2)
		throw Exception("Invalid Bezier curve: Not enough control points.");
	if (accuracy > 0 && (accuracy > MAX_SEGMENTS_LOG2 || controlPoints.size() - 1 > ((size_t) 1 << (MAX_SEGMENTS_LOG2 - accuracy))))
		throw Exception("Invalid curve render depth: %d gives more than 2^%d segments.", accuracy, MAX_SEGMENTS_LOG2);

	std::vector<Vector> vertices(controlPoints);
	subdivide(vertices, accuracy);
	return vertices;
}

std::vector<Vector> BezierCurve::renderSegment(double start, double end, int accuracy) const
{
	std::vector<Vector> vertices = render(accuracy);
	if (start == end)
		return std::vector<Vector>();
	if (!(start < end))
		return vertices;

	// Clamped to the list, so parameters outside 0 to 1 cannot read past it.
	double n = (double) vertices.size();
	double first = std::floor(start * n), last = std::floor(end * n + 0.5);
	if (!(first > 0.0))
		first = 0.0;
	if (!(last < n))
		last = n;
	if (first >= last)
		return std::vector<Vector>();
	return std::vector<Vector>(vertices.begin() + (size_t) first, vertices.begin() + (size_t) last);
}

} // math
} // voze
