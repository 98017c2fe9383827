/*
 * Maps body kinds to their Lua names and back through one constant table that both lookups share.
 * BODY_INVALID has no entry, so it has no name.
 */
#include "modules/physics/Body.h"
#include "common/StringMap.h"

namespace voze
{
namespace physics
{

namespace
{
const StringMap<Body::Type, Body::BODY_MAX_ENUM>::Entry typeEntries[] = {
	{ "static", Body::BODY_STATIC },
	{ "dynamic", Body::BODY_DYNAMIC },
	{ "kinematic", Body::BODY_KINEMATIC },
};
const StringMap<Body::Type, Body::BODY_MAX_ENUM> types(typeEntries);
} // anonymous namespace

bool Body::getConstant(const char *in, Type &out)
{
	return types.find(in, out);
}

bool Body::getConstant(Type in, const char *&out)
{
	return types.find(in, out);
}

} // physics
} // voze
