#pragma once

#include "common/Object.h"

namespace voze
{
namespace physics
{

// What every physics backend's joint is: the joint kinds and their Lua names.
class Joint : public Object
{
public:
	enum Type
	{
		JOINT_INVALID,
		JOINT_DISTANCE,
		JOINT_REVOLUTE,
		JOINT_PRISMATIC,
		JOINT_MOUSE,
		JOINT_PULLEY,
		JOINT_GEAR,
		JOINT_FRICTION,
		JOINT_WELD,
		JOINT_WHEEL,
		JOINT_ROPE,
		JOINT_MOTOR,
		JOINT_MAX_ENUM
	};

	virtual ~Joint() {}

	static bool getConstant(const char *in, Type &out);
	static bool getConstant(Type in, const char *&out);
};

} // physics
} // voze
