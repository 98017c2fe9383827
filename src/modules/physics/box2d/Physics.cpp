/*
 * Holds the pixel scale and repeats, before Box2D is called, the polygon and mass arithmetic whose
 * failed assertions would end the process. buildPolygon works in local arrays: it welds the
 * points, wraps a hull, derives normals and centroid, and writes to the shape only after the last
 * check, so a throw leaves the shape unchanged. The two mass checks read the body without changing
 * it, so they belong before the change they predict.
 */
#include "Physics.h"

#include <cfloat>

namespace voze
{
namespace physics
{
namespace box2d
{

int Physics::meter = 30;

Physics::Physics()
{
	installTwoSidedContacts();
}

Physics::~Physics()
{
}

void Physics::setMeter(int m)
{
	// Zero would make scaleDown divide by zero. A new scale converts nothing already stored: at
	// 30, 60 pixels become 2 meters, and at 60 the same 2 meters read back as 120 pixels.
	if (m < 1)
		throw Exception("Physics error: invalid meter");
	meter = m;
}

b2AABB Physics::scaleDown(const b2AABB &aabb)
{
	b2AABB t;
	t.lowerBound = scaleDown(aabb.lowerBound);
	t.upperBound = scaleDown(aabb.upperBound);
	return t;
}

b2AABB Physics::scaleUp(const b2AABB &aabb)
{
	b2AABB t;
	t.lowerBound = scaleUp(aabb.lowerBound);
	t.upperBound = scaleUp(aabb.upperBound);
	return t;
}

// Sums a fan of triangles from the first vertex, so the sign follows the winding. A
// counter-clockwise unit square gives 0 + 0.5 + 0.5 + 0 = 1; the same square clockwise gives -1
// and throws.
void checkPolygonArea(const b2Vec2 *vertices, int count)
{
	// The same arithmetic, in the same order, as Box2D's mass and centroid
	// computations, so the check agrees with Box2D to the last bit.
	vozeAssert(count >= 3, "m_count >= 3");
	b2Vec2 s = vertices[0];
	float area = 0.0f;
	for (int i = 0; i < count; ++i)
	{
		b2Vec2 e1 = vertices[i] - s;
		b2Vec2 e2 = i + 1 < count ? vertices[i + 1] - s : vertices[0] - s;
		float D = b2Cross(e1, e2);
		area += 0.5f * D;
	}
	vozeAssert(area > b2_epsilon, "area > b2_epsilon");
}

static b2Vec2 polygonCentroid(const b2Vec2 *vs, int count)
{
	b2Vec2 c(0.0f, 0.0f);
	float area = 0.0f;
	b2Vec2 s = vs[0];
	const float inv3 = 1.0f / 3.0f;
	for (int i = 0; i < count; ++i)
	{
		b2Vec2 p1 = vs[0] - s;
		b2Vec2 p2 = vs[i] - s;
		b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
		b2Vec2 e1 = p2 - p1;
		b2Vec2 e2 = p3 - p1;
		float D = b2Cross(e1, e2);
		float triangleArea = 0.5f * D;
		area += triangleArea;
		c += triangleArea * inv3 * (p1 + p2 + p3);
	}
	vozeAssert(area > b2_epsilon, "area > b2_epsilon");
	c = (1.0f / area) * c + s;
	return c;
}

void buildPolygon(b2PolygonShape *shape, const b2Vec2 *vertices, int count)
{
	vozeAssert(3 <= count && count <= b2_maxPolygonVertices, "3 <= count && count <= b2_maxPolygonVertices");
	for (int i = 0; i < count; i++)
		vozeAssert(vertices[i].IsValid(), "b2IsValid(vertex)");

	// Weld points that are closer than half the linear slop.
	b2Vec2 ps[b2_maxPolygonVertices];
	int n = 0;
	for (int i = 0; i < count; ++i)
	{
		b2Vec2 v = vertices[i];
		bool unique = true;
		for (int j = 0; j < n; ++j)
		{
			if (b2DistanceSquared(v, ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)))
			{
				unique = false;
				break;
			}
		}
		if (unique)
			ps[n++] = v;
	}
	vozeAssert(n >= 3, "false");

	// Gift wrapping, starting at the right-most (then lowest) point.
	int i0 = 0;
	float x0 = ps[0].x;
	for (int i = 1; i < n; ++i)
	{
		float x = ps[i].x;
		if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
		{
			i0 = i;
			x0 = x;
		}
	}

	int hull[b2_maxPolygonVertices];
	int m = 0;
	int ih = i0;
	for (;;)
	{
		// Cannot loop for ever: a hull point is never visited twice.
		vozeAssert(m < b2_maxPolygonVertices, "m < b2_maxPolygonVertices");
		hull[m] = ih;
		int ie = 0;
		for (int j = 1; j < n; ++j)
		{
			if (ie == ih)
			{
				ie = j;
				continue;
			}
			b2Vec2 r = ps[ie] - ps[hull[m]];
			b2Vec2 v = ps[j] - ps[hull[m]];
			float c = b2Cross(r, v);
			// A point to the right of the candidate's line wins, which leaves the rest on the left
			// and makes the hull counter-clockwise. On a tie the farther point wins, so (1,0)
			// drops out between (0,0) and (2,0).
			if (c < 0.0f)
				ie = j;
			if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
				ie = j;
		}
		++m;
		ih = ie;
		if (ie == i0)
			break;
	}
	// Points on one line wrap there and back, giving m = 2.
	vozeAssert(m >= 3, "false");

	b2Vec2 hv[b2_maxPolygonVertices];
	b2Vec2 normals[b2_maxPolygonVertices];
	for (int i = 0; i < m; ++i)
		hv[i] = ps[hull[i]];
	for (int i = 0; i < m; ++i)
	{
		int i2 = i + 1 < m ? i + 1 : 0;
		b2Vec2 edge = hv[i2] - hv[i];
		vozeAssert(edge.LengthSquared() > b2_epsilon * b2_epsilon, "edge.LengthSquared() > b2_epsilon * b2_epsilon");
		// For a counter-clockwise hull this points outward: edge (2,0) gives (0,-2), then (0,-1).
		normals[i] = b2Cross(edge, 1.0f);
		normals[i].Normalize();
	}
	b2Vec2 centroid = polygonCentroid(hv, m);
	checkPolygonArea(hv, m);

	shape->m_count = m;
	for (int i = 0; i < m; ++i)
	{
		shape->m_vertices[i] = hv[i];
		shape->m_normals[i] = normals[i];
	}
	shape->m_centroid = centroid;
}

namespace
{

// b2Body::ResetMassData, up to its assertion.
struct MassSum
{
	float mass = 0.0f;
	float I = 0.0f;
	b2Vec2 localCenter = b2Vec2_zero;

	void add(const b2Shape *shape, float density)
	{
		if (density == 0.0f)
			return;
		b2MassData md;
		shape->ComputeMass(&md, density);
		mass += md.mass;
		localCenter += md.mass * md.center;
		I += md.I;
	}
};

} // anonymous namespace

void checkResetMassData(const b2Body *body, b2BodyType type, bool fixedRotation,
                        const b2Shape *added, float addedDensity, const b2Fixture *removed)
{
	if (type != b2_dynamicBody)
		return;

	// Box2D keeps fixtures newest first and sums them in that order.
	MassSum sum;
	if (added != nullptr)
		sum.add(added, addedDensity);
	for (const b2Fixture *f = body->GetFixtureList(); f; f = f->GetNext())
		if (f != removed)
			sum.add(f->GetShape(), f->GetDensity());

	float mass = sum.mass;
	b2Vec2 localCenter = sum.localCenter;
	if (mass > 0.0f)
	{
		float invMass = 1.0f / mass;
		localCenter *= invMass;
	}
	else
		mass = 1.0f;

	if (sum.I > 0.0f && !fixedRotation)
	{
		// Moves the inertia from the body origin to the centre of mass. A circle of radius 1 and
		// mass 2 at (3,0) sums to 1 + 18 = 19, and 19 - 2 * 9 leaves 1.
		float I = sum.I - mass * b2Dot(localCenter, localCenter);
		vozeAssert(I > 0.0f, "m_I > 0.0f");
	}
}

void checkSetMassData(const b2Body *body, const b2MassData &data)
{
	vozeAssert(data.center.IsValid() && b2IsValid(data.mass) && b2IsValid(data.I), "massData->center.IsValid() && b2IsValid(massData->mass) && b2IsValid(massData->I)");
	if (body->GetType() != b2_dynamicBody)
		return;
	float mass = data.mass;
	if (mass <= 0.0f)
		mass = 1.0f;
	if (data.I > 0.0f && !body->IsFixedRotation())
	{
		// data.I is taken about the body origin: with mass 2 and centre (1,0), I = 3 leaves 1 and
		// passes, while I = 2 leaves 0 and throws.
		float I = data.I - mass * b2Dot(data.center, data.center);
		vozeAssert(I > 0.0f, "m_I > 0.0f");
	}
}

} // box2d
} // physics
} // voze
