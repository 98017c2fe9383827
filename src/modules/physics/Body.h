#pragma once

#include "common/Object.h"

namespace voze
{
namespace physics
{

// What every physics backend's body is: the body kinds and their Lua names.
class Body : public Object
{
public:
	enum Type
	{
		BODY_INVALID,
		BODY_STATIC,
		BODY_DYNAMIC,
		BODY_KINEMATIC,
		BODY_MAX_ENUM
	};

	virtual ~Body() {}

	static bool getConstant(const char *in, Type &out);
	static bool getConstant(Type in, const char *&out);
};

} // physics
} // voze
