#pragma once

#include "modules/physics/Shape.h"
#include "Physics.h"

#include <vector>

namespace voze
{
namespace physics
{
namespace box2d
{

class Fixture;

// A Box2D shape. An owning shape (made by a constructor) has its own
// b2Shape; a view (from Fixture:getShape) looks at the fixture's copy and
// holds the fixture, so that using it after the fixture is destroyed is an
// error instead of a read of freed memory.
class Shape : public physics::Shape
{
public:
	// Takes ownership of shape.
	explicit Shape(b2Shape *shape);
	// A view of a fixture's shape.
	explicit Shape(Fixture *fixture);
	~Shape() override;

	// The b2Shape; throws when the fixture of a view is gone.
	b2Shape *get() const;
	Type getType() const;
	bool ownsShape() const { return own; }

	float getRadius() const;
	int getChildCount() const;
	// child is 0-based here; out of range throws.
	void checkChild(int child) const;
	bool testPoint(float x, float y, float r, float px, float py) const;
	// Returns false when the ray misses.
	bool rayCast(const b2RayCastInput &input, const b2Transform &xf, int child, b2RayCastOutput &out) const;
	b2AABB computeAABB(const b2Transform &xf, int child) const;
	b2MassData computeMass(float density) const;

protected:
	b2Shape *shape;
	bool own;
	StrongRef<Fixture> fixture;
	// Known without touching shape, which a view's fixture may have freed.
	Type type;
};

class CircleShape : public Shape
{
public:
	using Shape::Shape;
	b2CircleShape *circle() const { return (b2CircleShape *) get(); }
};

class PolygonShape : public Shape
{
public:
	using Shape::Shape;
	b2PolygonShape *polygon() const { return (b2PolygonShape *) get(); }
};

// Edges and chains keep both ghost vertices in their b2Shape; one that is
// not set is folded back onto the edge (see TwoSidedContacts.cpp), which is
// also how "not set" is read back.
class EdgeShape : public Shape
{
public:
	using Shape::Shape;
	b2EdgeShape *edge() const { return (b2EdgeShape *) get(); }

	// Makes an owning, two-sided edge with no ghost vertices.
	static b2EdgeShape *create(b2Vec2 v1, b2Vec2 v2);

	void setNextVertex(const b2Vec2 *v); // null clears
	void setPreviousVertex(const b2Vec2 *v);
	bool getNextVertex(b2Vec2 &v) const;
	bool getPreviousVertex(b2Vec2 &v) const;
};

class ChainShape : public Shape
{
public:
	ChainShape(b2ChainShape *shape, bool loop);
	explicit ChainShape(Fixture *fixture);

	b2ChainShape *chain() const { return (b2ChainShape *) get(); }
	bool isLoop() const { return loop; }

	// Checks the vertices the way Box2D's CreateLoop / CreateChain would.
	static b2ChainShape *create(const std::vector<b2Vec2> &points, bool loop);

	void setNextVertex(const b2Vec2 *v);
	void setPreviousVertex(const b2Vec2 *v);
	bool getNextVertex(b2Vec2 &v) const;
	bool getPreviousVertex(b2Vec2 &v) const;

	// A new owning edge for child i (0-based).
	b2EdgeShape *getChildEdge(int i) const;
	int getVertexCount() const;
	b2Vec2 getPoint(int i) const; // 0-based; out of range throws

private:
	bool loop;
};

} // box2d
} // physics
} // voze
