#pragma once

#include "common/Object.h"

#include <cstddef>
#include <vector>

namespace voze
{
namespace math
{

// A point of a curve, in single precision like the vertices it is drawn with.
struct Vector
{
	float x = 0.0f, y = 0.0f;

	Vector() {}
	Vector(float x, float y) : x(x), y(y) {}

	Vector operator+(const Vector &v) const { return Vector(x + v.x, y + v.y); }
	Vector operator-(const Vector &v) const { return Vector(x - v.x, y - v.y); }
	Vector operator*(float s) const { return Vector(x * s, y * s); }
};

// A Bézier curve of any degree, evaluated and subdivided with de Casteljau's
// algorithm. A curve may be empty while it is being built.
class BezierCurve : public Object
{
public:
	explicit BezierCurve(const std::vector<Vector> &controlPoints) : controlPoints(controlPoints) {}
	~BezierCurve() override {}

	// Number of points minus 1 (-1 for an empty curve).
	int getDegree() const { return (int) controlPoints.size() - 1; }
	size_t getControlPointCount() const { return controlPoints.size(); }

	// Indices are 0-based; negative ones count from the end (-1 is the last
	// point) and ones past the end wrap around. Throw on an empty curve.
	const Vector &getControlPoint(int i) const;
	void setControlPoint(int i, const Vector &point);
	void removeControlPoint(int i);
	// i may also equal the count (append).
	void insertControlPoint(const Vector &point, int i = -1);

	void translate(const Vector &t);
	void rotate(double phi, const Vector &center);
	void scale(double s, const Vector &center);

	BezierCurve getDerivative() const;
	Vector evaluate(double t) const;
	BezierCurve getSegment(double t1, double t2) const;
	std::vector<Vector> render(int accuracy = 4) const;
	std::vector<Vector> renderSegment(double start, double end, int accuracy = 4) const;

private:
	int wrapIndex(int i, bool inserting, const char *what) const;

	std::vector<Vector> controlPoints;
};

} // math
} // voze
