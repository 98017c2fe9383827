#pragma once

#include <cmath>

namespace voze
{
namespace graphics
{

// A 2D vector of floats for the geometry the graphics module builds on the
// CPU (polylines, particles).
struct Vector
{
	float x = 0.0f, y = 0.0f;

	Vector() {}
	Vector(float x, float y) : x(x), y(y) {}

	float getLength() const { return std::sqrt(x * x + y * y); }

	// Perpendicular to this vector, scaled by k: (-y k, x k).
	Vector getNormal(float k) const { return Vector(-y * k, x * k); }

	// Scales to length k; a zero vector stays as it is.
	void normalize(float k = 1.0f)
	{
		float len = getLength();
		if (len > 0.0f)
		{
			x *= k / len;
			y *= k / len;
		}
	}

	Vector operator+(const Vector &v) const { return Vector(x + v.x, y + v.y); }
	Vector operator-(const Vector &v) const { return Vector(x - v.x, y - v.y); }
	Vector operator-() const { return Vector(-x, -y); }
	Vector operator*(float s) const { return Vector(x * s, y * s); }
	Vector operator/(float s) const { return Vector(x / s, y / s); }
	Vector &operator+=(const Vector &v)
	{
		x += v.x;
		y += v.y;
		return *this;
	}
	Vector &operator-=(const Vector &v)
	{
		x -= v.x;
		y -= v.y;
		return *this;
	}
	Vector &operator*=(float s)
	{
		x *= s;
		y *= s;
		return *this;
	}

	bool operator==(const Vector &v) const { return x == v.x && y == v.y; }
	bool operator!=(const Vector &v) const { return !(*this == v); }

	// Dot product and the z of the cross product.
	float operator*(const Vector &v) const { return x * v.x + y * v.y; }
	float operator^(const Vector &v) const { return x * v.y - y * v.x; }
};

} // graphics
} // voze
