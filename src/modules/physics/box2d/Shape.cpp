/*
 * Wraps a b2Shape either as its owner, which deletes it and is listed for it in the object map, or
 * as a view that borrows the shape inside a fixture. Later reads of the geometry go through get(),
 * so a view whose fixture was destroyed throws before the freed shape is touched. The static
 * create functions return a raw b2Shape for an owning constructor to take. getRadius and testPoint
 * work in pixels; the other geometry passes through unscaled.
 */
#include "Shape.h"
#include "Fixture.h"
#include "common/Memoizer.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static Shape::Type typeOf(const b2Shape *shape)
{
	switch (shape->GetType())
	{
	case b2Shape::e_circle:
		return Shape::SHAPE_CIRCLE;
	case b2Shape::e_polygon:
		return Shape::SHAPE_POLYGON;
	case b2Shape::e_edge:
		return Shape::SHAPE_EDGE;
	case b2Shape::e_chain:
		return Shape::SHAPE_CHAIN;
	default:
		return Shape::SHAPE_INVALID;
	}
}

Shape::Shape(b2Shape *shape)
	: shape(shape)
	, own(true)
	, type(typeOf(shape))
{
	Memoizer::add(shape, this);
}

// The fixture must still be valid here, since its b2Fixture is dereferenced. type reads the member
// shape, so shape has to stay declared before type. A view is not put in the object map.
Shape::Shape(Fixture *fixture)
	: shape(fixture->get()->GetShape())
	, own(false)
	, fixture(fixture)
	, type(typeOf(shape))
{
}

Shape::~Shape()
{
	if (own)
	{
		// Leave the map before the delete: once freed, the address could be reused by another
		// object.
		Memoizer::remove(shape);
		delete shape;
	}
}

b2Shape *Shape::get() const
{
	if (!own && !fixture->isValid())
		throw Exception("Attempt to use a shape of a destroyed fixture.");
	return shape;
}

Shape::Type Shape::getType() const
{
	return type;
}

float Shape::getRadius() const
{
	return Physics::scaleUp(get()->m_radius);
}

int Shape::getChildCount() const
{
	return get()->GetChildCount();
}

void Shape::checkChild(int child) const
{
	int count = get()->GetChildCount();
	// The message counts from 1: index 3 in a shape with 3 children is reported as 4 out of 1-3.
	if (child < 0 || child >= count)
		throw Exception("Physics error: child index %d out of range (1-%d)", child + 1, count);
}

bool Shape::testPoint(float x, float y, float r, float px, float py) const
{
	b2Transform xf(Physics::scaleDown(b2Vec2(x, y)), b2Rot(r));
	return get()->TestPoint(xf, Physics::scaleDown(b2Vec2(px, py)));
}

bool Shape::rayCast(const b2RayCastInput &input, const b2Transform &xf, int child, b2RayCastOutput &out) const
{
	checkChild(child);
	return get()->RayCast(&out, input, xf, child);
}

b2AABB Shape::computeAABB(const b2Transform &xf, int child) const
{
	checkChild(child);
	b2AABB box;
	get()->ComputeAABB(&box, xf, child);
	return box;
}

b2MassData Shape::computeMass(float density) const
{
	b2MassData data;
	get()->ComputeMass(&data, density);
	return data;
}

b2EdgeShape *EdgeShape::create(b2Vec2 v1, b2Vec2 v2)
{
	b2EdgeShape *e = new b2EdgeShape();
	e->SetTwoSided(v1, v2);
	// Fold the ghosts back: edge (0,0)-(4,0) stores previous ghost (4,0) and next ghost (0,0).
	e->m_vertex0 = v2;
	e->m_vertex3 = v1;
	return e;
}

void EdgeShape::setNextVertex(const b2Vec2 *v)
{
	b2EdgeShape *e = edge();
	e->m_vertex3 = v != nullptr ? *v : e->m_vertex1;
}

void EdgeShape::setPreviousVertex(const b2Vec2 *v)
{
	b2EdgeShape *e = edge();
	e->m_vertex0 = v != nullptr ? *v : e->m_vertex2;
}

bool EdgeShape::getNextVertex(b2Vec2 &v) const
{
	b2EdgeShape *e = edge();
	// A next ghost set to the edge's own first vertex therefore reads back as unset; v is then
	// left untouched.
	if (e->m_vertex3 == e->m_vertex1)
		return false;
	v = e->m_vertex3;
	return true;
}

bool EdgeShape::getPreviousVertex(b2Vec2 &v) const
{
	b2EdgeShape *e = edge();
	if (e->m_vertex0 == e->m_vertex2)
		return false;
	v = e->m_vertex0;
	return true;
}

ChainShape::ChainShape(b2ChainShape *shape, bool loop)
	: Shape(shape)
	, loop(loop)
{
}

ChainShape::ChainShape(Fixture *fixture)
	: Shape(fixture)
	, loop(fixture->isChainLoop())
{
}

b2ChainShape *ChainShape::create(const std::vector<b2Vec2> &v, bool loop)
{
	int count = (int) v.size();
	// Box2D sizes its vertex array in 32-bit arithmetic.
	if (v.size() > (1u << 24))
		throw Exception("Physics error: too many vertices (%d)", count);
	for (const b2Vec2 &p : v)
		vozeAssert(p.IsValid(), "b2IsValid(vertex)");

	const float slop2 = b2_linearSlop * b2_linearSlop;
	if (loop)
	{
		vozeAssert(count >= 3, "count >= 3");
		for (int i = 1; i < count; ++i)
			vozeAssert(b2DistanceSquared(v[i - 1], v[i]) > slop2, "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
	}
	else
	{
		vozeAssert(count >= 2, "count >= 2");
		for (int i = 1; i < count; ++i)
			vozeAssert(b2DistanceSquared(v[i - 1], v[i]) > slop2, "b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop");
	}

	// The count checks above make v[1] and v[count - 2] valid. An open chain A, B, C gets B for
	// both ghosts; a loop of three points is stored as four, the first repeated at the end.
	b2ChainShape *c = new b2ChainShape();
	if (loop)
		c->CreateLoop(v.data(), count);
	else
		c->CreateChain(v.data(), count, v[1], v[count - 2]); // no ghosts: folded back
	return c;
}

void ChainShape::setNextVertex(const b2Vec2 *v)
{
	if (loop)
		throw Exception("Physics error: Can't call setNextVertex on a loop ChainShape");
	b2ChainShape *c = chain();
	c->m_nextVertex = v != nullptr ? *v : c->m_vertices[c->m_count - 2];
}

void ChainShape::setPreviousVertex(const b2Vec2 *v)
{
	if (loop)
		throw Exception("Physics error: Can't call setPreviousVertex on a loop ChainShape");
	b2ChainShape *c = chain();
	c->m_prevVertex = v != nullptr ? *v : c->m_vertices[1];
}

bool ChainShape::getNextVertex(b2Vec2 &v) const
{
	b2ChainShape *c = chain();
	// A loop's ghosts are real neighbours across its seam, so it returns true without the
	// folded-back test.
	if (!loop && c->m_nextVertex == c->m_vertices[c->m_count - 2])
		return false;
	v = c->m_nextVertex;
	return true;
}

bool ChainShape::getPreviousVertex(b2Vec2 &v) const
{
	b2ChainShape *c = chain();
	if (!loop && c->m_prevVertex == c->m_vertices[1])
		return false;
	v = c->m_prevVertex;
	return true;
}

b2EdgeShape *ChainShape::getChildEdge(int i) const
{
	b2ChainShape *c = chain();
	// Checked before allocating, so a throw leaks nothing. Four stored vertices make edges 0 to 2;
	// the caller owns the returned edge.
	vozeAssert(0 <= i && i < c->m_count - 1, "0 <= index && index < m_count - 1");
	b2EdgeShape *e = new b2EdgeShape();
	c->GetChildEdge(e, i);
	// A lone edge collides on both sides, like every edge here.
	e->m_oneSided = false;
	return e;
}

int ChainShape::getVertexCount() const
{
	// Includes a loop's closing copy, so a triangle counts 4 and getPoint(3) repeats getPoint(0).
	return chain()->m_count;
}

b2Vec2 ChainShape::getPoint(int i) const
{
	b2ChainShape *c = chain();
	if (i < 0 || i >= c->m_count)
		throw Exception("Physics error: index out of bounds");
	return c->m_vertices[i];
}

} // box2d
} // physics
} // voze
