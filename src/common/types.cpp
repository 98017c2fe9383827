#include "common/types.h"
#include "common/StringMap.h"

#include <atomic>
#include <mutex>

namespace voze
{

static Type parentOf(Type t)
{
	switch (t)
	{
	case INVALID_ID:
	case OBJECT_ID:
		return INVALID_ID;
	case FILESYSTEM_DROPPED_FILE_ID:
		return FILESYSTEM_FILE_ID;
	case FILESYSTEM_FILE_DATA_ID:
	case FONT_GLYPH_DATA_ID:
	case IMAGE_IMAGE_DATA_ID:
	case IMAGE_COMPRESSED_IMAGE_DATA_ID:
	case MATH_COMPRESSED_DATA_ID:
	case SOUND_SOUND_DATA_ID:
		return DATA_ID;
	case GRAPHICS_TEXTURE_ID:
		return GRAPHICS_DRAWABLE_ID;
	case GRAPHICS_IMAGE_ID:
	case GRAPHICS_CANVAS_ID:
		return GRAPHICS_TEXTURE_ID;
	case GRAPHICS_PARTICLE_SYSTEM_ID:
	case GRAPHICS_SPRITE_BATCH_ID:
	case GRAPHICS_MESH_ID:
	case GRAPHICS_TEXT_ID:
	case GRAPHICS_VIDEO_ID:
		return GRAPHICS_DRAWABLE_ID;
	case PHYSICS_CIRCLE_SHAPE_ID:
	case PHYSICS_POLYGON_SHAPE_ID:
	case PHYSICS_EDGE_SHAPE_ID:
	case PHYSICS_CHAIN_SHAPE_ID:
		return PHYSICS_SHAPE_ID;
	case PHYSICS_MOUSE_JOINT_ID:
	case PHYSICS_DISTANCE_JOINT_ID:
	case PHYSICS_PRISMATIC_JOINT_ID:
	case PHYSICS_REVOLUTE_JOINT_ID:
	case PHYSICS_PULLEY_JOINT_ID:
	case PHYSICS_GEAR_JOINT_ID:
	case PHYSICS_FRICTION_JOINT_ID:
	case PHYSICS_WELD_JOINT_ID:
	case PHYSICS_ROPE_JOINT_ID:
	case PHYSICS_WHEEL_JOINT_ID:
	case PHYSICS_MOTOR_JOINT_ID:
		return PHYSICS_JOINT_ID;
	case VIDEO_VIDEO_STREAM_ID:
		return STREAM_ID;
	case MODULE_FILESYSTEM_ID:
	case MODULE_GRAPHICS_ID:
	case MODULE_IMAGE_ID:
	case MODULE_SOUND_ID:
		return MODULE_ID;
	default:
		return OBJECT_ID;
	}
}

Type getParentType(Type t)
{
	return parentOf(t);
}

namespace
{

// Set when a module opens (on any thread), read wherever values are carried.
std::atomic<StateBoundCheck> stateBoundChecks[TYPE_MAX_ENUM];

} // anonymous namespace

void setStateBoundCheck(Type type, StateBoundCheck check)
{
	if (type > INVALID_ID && type < TYPE_MAX_ENUM)
		stateBoundChecks[type].store(check);
}

const char *getStateBoundReason(Type t, Object *object)
{
	for (; t > INVALID_ID && t < TYPE_MAX_ENUM; t = parentOf(t))
		if (StateBoundCheck check = stateBoundChecks[t].load(std::memory_order_acquire))
			return check(object);
	return nullptr;
}

struct TypeFlagTable
{
	bits flags[TYPE_MAX_ENUM];
	TypeFlagTable()
	{
		// Built in id order: every parent has a smaller id than its children.
		for (int i = 0; i < TYPE_MAX_ENUM; i++)
		{
			Type parent = parentOf((Type) i);
			if (parent != INVALID_ID)
				flags[i] = flags[parent];
			flags[i].set(i);
		}
	}
};

static const TypeFlagTable flagTable;
const bits *const typeFlags = flagTable.flags;

// Worker threads register types in their own Lua states, so the name map is
// guarded even though registration normally happens on one thread.
static std::mutex &nameMutex()
{
	static std::mutex m;
	return m;
}

static StringMap<Type, TYPE_MAX_ENUM> &typeNames()
{
	static StringMap<Type, TYPE_MAX_ENUM> map;
	return map;
}

// Lock-free copy of the id-to-name direction: pushing a new proxy looks its
// type's name up on every call.
static std::atomic<const char *> namesById[TYPE_MAX_ENUM];

void addTypeName(Type type, const char *name)
{
	std::lock_guard<std::mutex> lock(nameMutex());
	const char *existing = nullptr;
	if (!typeNames().find(type, existing))
	{
		typeNames().add(name, type);
		if ((unsigned) type < TYPE_MAX_ENUM)
			namesById[type].store(name);
	}
}

bool getTypeName(const char *in, Type &out)
{
	std::lock_guard<std::mutex> lock(nameMutex());
	return typeNames().find(in, out);
}

bool getTypeName(Type in, const char *&out)
{
	if ((unsigned) in >= TYPE_MAX_ENUM)
		return false;
	const char *name = namesById[in].load();
	if (name == nullptr)
		return false;
	out = name;
	return true;
}

} // voze
