#pragma once

// Shared by the physics wrappers: argument checks that refuse destroyed
// objects and non-finite numbers before anything reaches Box2D, and pushing
// shapes and joints as their own subtypes.

#include "common/runtime.h"
#include "box2d/World.h"

#include <box2d/b2_distance.h>
#include "box2d/Contact.h"
#include "box2d/Body.h"
#include "box2d/Fixture.h"
#include "box2d/Shape.h"
#include "box2d/Joints.h"

namespace voze
{
namespace physics
{
namespace box2d
{

// A finite number (as Box2D's float), else a bad-argument error. NaN and
// infinities would otherwise travel into the solver and trip its assertions.
float luax_checkfloat(lua_State *L, int idx);
float luax_optfloat(lua_State *L, int idx, float def);
// Any number but NaN (for limits where an infinite value means "no limit").
float luax_checkfloatnotnan(lua_State *L, int idx);
// Two numbers at idx and idx + 1, in pixels, as a vector in meters.
b2Vec2 luax_checkpoint(lua_State *L, int idx);
int luax_pushpoint(lua_State *L, b2Vec2 meters);

World *luax_checkworld(lua_State *L, int idx);
Contact *luax_checkcontact(lua_State *L, int idx);
Body *luax_checkbody(lua_State *L, int idx);
Fixture *luax_checkfixture(lua_State *L, int idx);
Shape *luax_checkshape(lua_State *L, int idx);
Joint *luax_checkjoint(lua_State *L, int idx);

template <typename T>
T *luax_checkjointtype(lua_State *L, int idx, Type type)
{
	T *j = luax_checktype<T>(L, idx, type);
	if (!j->isValid())
		luaL_error(L, "Attempt to use destroyed joint.");
	return j;
}

void luax_pushjoint(lua_State *L, Joint *joint);
void luax_pushshape(lua_State *L, Shape *shape);
void luax_pushcontact(lua_State *L, b2Contact *contact);

// The methods every joint and every shape has.
extern const luaL_Reg w_Joint_functions[];
extern const luaL_Reg w_Shape_functions[];

int luaopen_world(lua_State *L);
int luaopen_contact(lua_State *L);
int luaopen_body(lua_State *L);
int luaopen_fixture(lua_State *L);
int luaopen_shape(lua_State *L);
int luaopen_circleshape(lua_State *L);
int luaopen_polygonshape(lua_State *L);
int luaopen_edgeshape(lua_State *L);
int luaopen_chainshape(lua_State *L);
int luaopen_joint(lua_State *L);
int luaopen_distancejoint(lua_State *L);
int luaopen_mousejoint(lua_State *L);
int luaopen_revolutejoint(lua_State *L);
int luaopen_prismaticjoint(lua_State *L);
int luaopen_pulleyjoint(lua_State *L);
int luaopen_gearjoint(lua_State *L);
int luaopen_frictionjoint(lua_State *L);
int luaopen_weldjoint(lua_State *L);
int luaopen_wheeljoint(lua_State *L);
int luaopen_ropejoint(lua_State *L);
int luaopen_motorjoint(lua_State *L);

} // box2d
} // physics
} // voze

extern "C" int luaopen_voze_physics(lua_State *L);
