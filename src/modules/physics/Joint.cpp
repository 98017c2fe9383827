/*
 * Maps joint kinds to their Lua names and back; both directions search the one map built from the
 * entry list.
 */
#include "modules/physics/Joint.h"
#include "common/StringMap.h"

namespace voze
{
namespace physics
{

namespace
{
const StringMap<Joint::Type, Joint::JOINT_MAX_ENUM>::Entry typeEntries[] = {
	{ "distance", Joint::JOINT_DISTANCE },
	{ "revolute", Joint::JOINT_REVOLUTE },
	{ "prismatic", Joint::JOINT_PRISMATIC },
	{ "mouse", Joint::JOINT_MOUSE },
	{ "pulley", Joint::JOINT_PULLEY },
	{ "gear", Joint::JOINT_GEAR },
	{ "friction", Joint::JOINT_FRICTION },
	{ "weld", Joint::JOINT_WELD },
	{ "wheel", Joint::JOINT_WHEEL },
	{ "rope", Joint::JOINT_ROPE },
	{ "motor", Joint::JOINT_MOTOR },
};
// Must stay below typeEntries: it is built from that array, and objects in one source file are
// initialised in order of definition.
const StringMap<Joint::Type, Joint::JOINT_MAX_ENUM> types(typeEntries);
} // anonymous namespace

bool Joint::getConstant(const char *in, Type &out)
{
	return types.find(in, out);
}

bool Joint::getConstant(Type in, const char *&out)
{
	return types.find(in, out);
}

} // physics
} // voze
