#pragma once

#include "common/Object.h"

namespace voze
{
namespace physics
{

// What every physics backend's shape is: the shape kinds and their Lua names.
class Shape : public Object
{
public:
	enum Type
	{
		SHAPE_INVALID,
		SHAPE_CIRCLE,
		SHAPE_POLYGON,
		SHAPE_EDGE,
		SHAPE_CHAIN,
		SHAPE_MAX_ENUM
	};

	virtual ~Shape() {}

	static bool getConstant(const char *in, Type &out);
	static bool getConstant(Type in, const char *&out);
};

} // physics
} // voze
