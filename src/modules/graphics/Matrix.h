#pragma once

#include "modules/graphics/Vertex.h"

namespace voze
{
namespace graphics
{

// A 4x4 matrix in column-major order: element i of column c is at 4c + i;
// elements 12 and 13 are the x and y translation.
class Matrix4
{
public:
	Matrix4();
	Matrix4(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);

	Matrix4 operator*(const Matrix4 &m) const;
	void operator*=(const Matrix4 &m);

	const float *getElements() const { return e; }
	float *getElements() { return e; }

	void setIdentity();
	void setTranslation(float x, float y);
	void setRotation(float r);
	void setScale(float sx, float sy);
	void setShear(float kx, float ky);
	void setTransformation(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);

	// this = this * M, so later operations apply to vertices first.
	void translate(float x, float y);
	void rotate(float r);
	void scale(float sx, float sy);
	void shear(float kx, float ky);

	// Transforms count 2D points from src into dst (which may be src).
	void transform(Vertex *dst, const Vertex *src, int count) const;

	bool operator==(const Matrix4 &m) const;
	bool operator!=(const Matrix4 &m) const { return !(*this == m); }

	static Matrix4 ortho(float left, float right, float bottom, float top);

private:
	// Elements left unset, for results that write all of them.
	struct Uninitialized
	{
	};
	explicit Matrix4(Uninitialized) {}

	float e[16];
};

// A 3x3 matrix in column-major order; elements 6 and 7 are the translation.
class Matrix3
{
public:
	Matrix3();
	explicit Matrix3(const Matrix4 &m4);
	Matrix3(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);

	void setIdentity();
	void setTransformation(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);

	Matrix3 operator*(const Matrix3 &m) const;
	void operator*=(const Matrix3 &m);

	Matrix3 transposedInverse() const;

	const float *getElements() const { return e; }

	// Transforms count 2D points from src into dst (which may be src).
	void transform(Vertex *dst, const Vertex *src, int count) const;

private:
	float e[9];
};

} // graphics
} // voze
