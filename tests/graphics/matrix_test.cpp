/*
 * Checks the matrices by sending points through apply() and by comparing elements with a small
 * tolerance for float rounding. Operations called on a Matrix4 pile up on its right, so the last
 * one called reaches the point first. The nine-argument constructor, ortho and the Matrix3 inverse
 * are held against that rule or against points worked out by hand.
 */
#include "modules/graphics/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using voze::graphics::Matrix3;
using voze::graphics::Matrix4;
using voze::graphics::Vertex;

namespace
{

// Input and output are the same vertex, so transform must work in place.
Vertex apply(const Matrix4 &m, float x, float y)
{
	Vertex v = {};
	v.x = x;
	v.y = y;
	m.transform(&v, &v, 1);
	return v;
}

} // namespace

TEST(Matrix4, TransformationMatchesTheOperationsInOrder)
{
	// translate, rotate, scale, shear, then the origin offset.
	const float x = 10, y = 20, a = 0.7f, sx = 2, sy = 3, ox = 4, oy = 5, kx = 0.25f, ky = -0.5f;
	Matrix4 composed;
	composed.translate(x, y);
	composed.rotate(a);
	composed.scale(sx, sy);
	composed.shear(kx, ky);
	composed.translate(-ox, -oy);

	Matrix4 direct(x, y, a, sx, sy, ox, oy, kx, ky);
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(direct.getElements()[i], composed.getElements()[i], 1e-5) << i;
}

TEST(Matrix4, OriginMapsToPosition)
{
	Matrix4 m(30, 40, 1.2f, 2, 2, 8, 8, 0, 0);
	Vertex v = apply(m, 8, 8);
	EXPECT_NEAR(v.x, 30, 1e-4);
	EXPECT_NEAR(v.y, 40, 1e-4);
}

TEST(Matrix4, OrthoMapsTheScreenToClipSpace)
{
	// Top is 0 and bottom 32, so y grows downwards on screen and upwards in clip space.
	Matrix4 m = Matrix4::ortho(0, 64, 32, 0);
	Vertex tl = apply(m, 0, 0);
	Vertex br = apply(m, 64, 32);
	EXPECT_FLOAT_EQ(tl.x, -1);
	EXPECT_FLOAT_EQ(tl.y, 1);
	EXPECT_FLOAT_EQ(br.x, 1);
	EXPECT_FLOAT_EQ(br.y, -1);
}

TEST(Matrix4, LaterOperationsApplyFirst)
{
	Matrix4 m;
	m.translate(10, 0);
	m.scale(2, 2);
	// Scaled, then moved: 1 * 2 + 10 = 12. The other order would give 22.
	Vertex v = apply(m, 1, 1);
	EXPECT_FLOAT_EQ(v.x, 12);
	EXPECT_FLOAT_EQ(v.y, 2);
}

TEST(Matrix3, TransposedInverseUndoesTheLinearPart)
{
	// Unequal scales and shear, because for a pure rotation the transposed inverse is the matrix
	// itself.
	Matrix4 m(0, 0, 0.3f, 2, 5, 0, 0, 0.1f, 0.2f);
	Matrix3 a(m);
	Matrix3 ti = a.transposedInverse();
	// (A^-T)^T * A = I
	const float *t = ti.getElements();
	const float *e = a.getElements();
	for (int r = 0; r < 3; r++)
	{
		for (int c = 0; c < 3; c++)
		{
			float sum = 0;
			for (int k = 0; k < 3; k++)
				sum += t[r * 3 + k] * e[c * 3 + k];
			EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5) << r << "," << c;
		}
	}
}
