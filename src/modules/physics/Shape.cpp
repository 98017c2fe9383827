/*
 * Maps shape kinds to their Lua names and back, with one table serving both directions. A kind
 * without an entry, such as SHAPE_INVALID, has no name.
 */
#include "modules/physics/Shape.h"
#include "common/StringMap.h"

namespace voze
{
namespace physics
{

namespace
{
const StringMap<Shape::Type, Shape::SHAPE_MAX_ENUM>::Entry typeEntries[] = {
	{ "circle", Shape::SHAPE_CIRCLE },
	{ "polygon", Shape::SHAPE_POLYGON },
	{ "edge", Shape::SHAPE_EDGE },
	{ "chain", Shape::SHAPE_CHAIN },
};
const StringMap<Shape::Type, Shape::SHAPE_MAX_ENUM> types(typeEntries);
} // anonymous namespace

bool Shape::getConstant(const char *in, Type &out)
{
	return types.find(in, out);
}

bool Shape::getConstant(Type in, const char *&out)
{
	return types.find(in, out);
}

} // physics
} // voze
