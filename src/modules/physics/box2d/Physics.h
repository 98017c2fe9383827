#pragma once

#include "common/Module.h"
#include "common/Exception.h"

#include <box2d/box2d.h>

#include <cmath>

namespace voze
{
namespace physics
{
namespace box2d
{

// Box2D's own assertions abort the process. Every condition a Lua call could
// break is checked before Box2D is called and raised through vozeAssert with
// the text of the Box2D check it stands for, so bad input becomes a Lua error.
inline void vozeAssert(bool condition, const char *text)
{
	if (!condition)
		throw Exception("Box2D assertion failed: %s", text);
}

// The module: the pixel scale and the one-time setup of the Box2D bridges.
class Physics : public Module
{
public:
	Physics();
	~Physics() override;

	ModuleType getModuleType() const override { return M_PHYSICS; }
	const char *getName() const override { return "voze.physics.box2d"; }

	static int getMeter() { return meter; }
	static void setMeter(int m);

	// Pixels to meters and back.
	static float scaleDown(float f) { return f / (float) meter; }
	static float scaleUp(float f) { return f * (float) meter; }
	static b2Vec2 scaleDown(const b2Vec2 &v) { return b2Vec2(scaleDown(v.x), scaleDown(v.y)); }
	static b2Vec2 scaleUp(const b2Vec2 &v) { return b2Vec2(scaleUp(v.x), scaleUp(v.y)); }
	static b2AABB scaleDown(const b2AABB &aabb);
	static b2AABB scaleUp(const b2AABB &aabb);

private:
	static int meter;
};

// Checks the polygon Box2D would build from these points (welding, convex
// hull, edge lengths, area) with the texts of Box2D's own checks, and fills
// the shape without calling b2PolygonShape::Set, whose failures abort.
void buildPolygon(b2PolygonShape *shape, const b2Vec2 *points, int count);

// Box2D asserts a positive area when it computes a polygon's mass.
void checkPolygonArea(const b2Vec2 *vertices, int count);

// Checks what b2Body::ResetMassData would assert ("m_I > 0.0f") if the body
// had type `type`, fixed rotation `fixedRotation`, the extra fixture shape
// `added` at `addedDensity` (may be null) and without `removed` (may be null).
void checkResetMassData(const b2Body *body, b2BodyType type, bool fixedRotation,
                        const b2Shape *added, float addedDensity, const b2Fixture *removed);

// The same for b2Body::SetMassData.
void checkSetMassData(const b2Body *body, const b2MassData &data);

// Installs the contact classes that make chains and edges collide from both
// sides (see TwoSidedContacts.cpp). Runs once per process.
void installTwoSidedContacts();

} // box2d
} // physics
} // voze
