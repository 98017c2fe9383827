/*
 * Builds and combines the transforms that place 2D geometry, as 4x4 and 3x3 column-major matrices,
 * and applies them to vertices on the CPU. The set functions replace the whole matrix, while
 * translate, rotate, scale and shear multiply onto the right of what is there, so an operation
 * added later acts on a point first. Both classes work out a full placement with the same formula,
 * so a change to one must be repeated in the other.
 */
#include "modules/graphics/Matrix.h"

#include <cmath>
#include <cstring>

namespace voze
{
namespace graphics
{

Matrix4::Matrix4()
{
	setIdentity();
}

Matrix4::Matrix4(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	setTransformation(x, y, angle, sx, sy, ox, oy, kx, ky);
}

Matrix4 Matrix4::operator*(const Matrix4 &m) const
{
	// Every element is written below; column by column, each the columns of
	// this weighted by one column of m, which compilers turn into vector code.
	Matrix4 t { Uninitialized() };
	for (int c = 0; c < 4; c++)
	{
		const float m0 = m.e[c * 4 + 0], m1 = m.e[c * 4 + 1], m2 = m.e[c * 4 + 2], m3 = m.e[c * 4 + 3];
		for (int r = 0; r < 4; r++)
			t.e[c * 4 + r] = e[0 * 4 + r] * m0 + e[1 * 4 + r] * m1 + e[2 * 4 + r] * m2 + e[3 * 4 + r] * m3;
	}
	return t;
}

// The product is complete in a temporary before it is assigned, so m may be this same matrix.
void Matrix4::operator*=(const Matrix4 &m)
{
	*this = *this * m;
}

bool Matrix4::operator==(const Matrix4 &m) const
{
	// Compares bits, not numbers: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
	// same bits.
	return memcmp(e, m.e, sizeof(e)) == 0;
}

void Matrix4::setIdentity()
{
	memset(e, 0, sizeof(e));
	e[0] = e[5] = e[10] = e[15] = 1.0f;
}

void Matrix4::setTranslation(float x, float y)
{
	setIdentity();
	e[12] = x;
	e[13] = y;
}

// The angle is in radians and turns the x axis towards the y axis: at pi/2 the point (1, 0) goes
// to about (0, 1).
void Matrix4::setRotation(float rad)
{
	setIdentity();
	float c = cosf(rad), s = sinf(rad);
	e[0] = c;
	e[4] = -s;
	e[1] = s;
	e[5] = c;
}

void Matrix4::setScale(float sx, float sy)
{
	setIdentity();
	e[0] = sx;
	e[5] = sy;
}

void Matrix4::setShear(float kx, float ky)
{
	setIdentity();
	e[1] = ky;
	e[4] = kx;
}

// Written-out product of move to (x, y), rotate, scale, shear and move by (-ox, -oy); a point
// meets these from last to first, so the shear acts before the scale.
void Matrix4::setTransformation(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	memset(e, 0, sizeof(e));
	// Most draws do not rotate; skipping the trigonometry is most of the cost.
	float c = 1.0f, s = 0.0f;
	if (angle != 0.0f)
	{
		c = cosf(angle);
		s = sinf(angle);
	}
	e[10] = e[15] = 1.0f;
	e[0] = c * sx - ky * s * sy;
	e[1] = s * sx + ky * c * sy;
	e[4] = kx * c * sx - s * sy;
	e[5] = kx * s * sx + c * sy;
	// Needs the four elements above. It makes the point (ox, oy) land on (x, y): with x = 100, ox
	// = 16, sx = 2 and no rotation or shear, e[12] is 100 - 32 = 68, and 16 * 2 + 68 = 100.
	e[12] = x - ox * e[0] - oy * e[4];
	e[13] = y - ox * e[1] - oy * e[5];
}

void Matrix4::translate(float x, float y)
{
	// Right-multiplying by a translation only moves the last column.
	e[12] += e[0] * x + e[4] * y;
	e[13] += e[1] * x + e[5] * y;
	// These two rows change nothing for a purely 2D matrix, but keep the result equal to a full
	// multiplication for any other.
	e[14] += e[2] * x + e[6] * y;
	e[15] += e[3] * x + e[7] * y;
}

void Matrix4::rotate(float rad)
{
	Matrix4 t;
	t.setRotation(rad);
	*this *= t;
}

void Matrix4::scale(float sx, float sy)
{
	Matrix4 t;
	t.setScale(sx, sy);
	*this *= t;
}

void Matrix4::shear(float kx, float ky)
{
	Matrix4 t;
	t.setShear(kx, ky);
	*this *= t;
}

void Matrix4::transform(Vertex *dst, const Vertex *src, int count) const
{
	for (int i = 0; i < count; i++)
	{
		// Both results are held in locals because dst may be src: storing x first would spoil the
		// y formula. Only positions are written, so texture coordinates and colours in dst stay as
		// they were.
		float x = e[0] * src[i].x + e[4] * src[i].y + e[12];
		float y = e[1] * src[i].x + e[5] * src[i].y + e[13];
		dst[i].x = x;
		dst[i].y = y;
	}
}

// Maps left..right and bottom..top to -1..1. For ortho(0, 800, 600, 0), e[5] is -2/600 and e[13]
// is 1, so y = 0 goes to 1 and y = 600 to -1. Equal opposite edges would divide by zero.
Matrix4 Matrix4::ortho(float left, float right, float bottom, float top)
{
	Matrix4 m;
	m.e[0] = 2.0f / (right - left);
	m.e[5] = 2.0f / (top - bottom);
	m.e[10] = -1.0f;
	m.e[12] = -(right + left) / (right - left);
	m.e[13] = -(top + bottom) / (top - bottom);
	return m;
}

Matrix3::Matrix3()
{
	setIdentity();
}

// Keeps the upper left 3x3 part; the translation in elements 12 and 13 is not carried over.
Matrix3::Matrix3(const Matrix4 &m4)
{
	const float *m = m4.getElements();
	e[0] = m[0];
	e[1] = m[1];
	e[2] = m[2];
	e[3] = m[4];
	e[4] = m[5];
	e[5] = m[6];
	e[6] = m[8];
	e[7] = m[9];
	e[8] = m[10];
}

Matrix3::Matrix3(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	setTransformation(x, y, angle, sx, sy, ox, oy, kx, ky);
}

void Matrix3::setIdentity()
{
	memset(e, 0, sizeof(e));
	e[0] = e[4] = e[8] = 1.0f;
}

void Matrix3::setTransformation(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	// Sprites are mostly unrotated: the trigonometry would be most of the cost.
	float c = 1.0f, s = 0.0f;
	if (angle != 0.0f)
	{
		c = cosf(angle);
		s = sinf(angle);
	}
	e[0] = c * sx - ky * s * sy;
	e[1] = s * sx + ky * c * sy;
	e[3] = kx * c * sx - s * sy;
	e[4] = kx * s * sx + c * sy;
	e[6] = x - ox * e[0] - oy * e[3];
	e[7] = y - ox * e[1] - oy * e[4];
	e[2] = e[5] = 0.0f;
	e[8] = 1.0f;
}

Matrix3 Matrix3::operator*(const Matrix3 &m) const
{
	Matrix3 t;
	for (int c = 0; c < 3; c++)
		for (int r = 0; r < 3; r++)
			t.e[c * 3 + r] = e[0 * 3 + r] * m.e[c * 3 + 0] + e[1 * 3 + r] * m.e[c * 3 + 1] + e[2 * 3 + r] * m.e[c * 3 + 2];
	return t;
}

void Matrix3::operator*=(const Matrix3 &m)
{
	*this = *this * m;
}

Matrix3 Matrix3::transposedInverse() const
{
	// The inverse is the adjugate over the determinant; transposing it
	// swaps the cofactor indices.
	float det = e[0] * (e[4] * e[8] - e[7] * e[5])
	          - e[1] * (e[3] * e[8] - e[5] * e[6])
	          + e[2] * (e[3] * e[7] - e[4] * e[6]);
	// A matrix that flattens everything, such as a scale of 0, has no inverse; the result is then
	// all zeros instead of infinities.
	float invdet = det != 0.0f ? 1.0f / det : 0.0f;

	Matrix3 m;
	m.e[0] = invdet * (e[4] * e[8] - e[7] * e[5]);
	m.e[1] = -invdet * (e[3] * e[8] - e[5] * e[6]);
	m.e[2] = invdet * (e[3] * e[7] - e[6] * e[4]);
	m.e[3] = -invdet * (e[1] * e[8] - e[2] * e[7]);
	m.e[4] = invdet * (e[0] * e[8] - e[2] * e[6]);
	m.e[5] = -invdet * (e[0] * e[7] - e[6] * e[1]);
	m.e[6] = invdet * (e[1] * e[5] - e[2] * e[4]);
	m.e[7] = -invdet * (e[0] * e[5] - e[3] * e[2]);
	m.e[8] = invdet * (e[0] * e[4] - e[3] * e[1]);
	return m;
}

void Matrix3::transform(Vertex *dst, const Vertex *src, int count) const
{
	for (int i = 0; i < count; i++)
	{
		float x = e[0] * src[i].x + e[3] * src[i].y + e[6];
		float y = e[1] * src[i].x + e[4] * src[i].y + e[7];
		dst[i].x = x;
		dst[i].y = y;
	}
}

} // graphics
} // voze
