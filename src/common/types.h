#pragma once

#include <bitset>

namespace voze
{

// Engine type identifiers. The values are fixed: proxies store them and
// ancestry checks index the flag table with them.
enum Type
{
	INVALID_ID = 0,
	OBJECT_ID,
	DATA_ID,
	MODULE_ID,
	STREAM_ID,

	// Filesystem
	FILESYSTEM_FILE_ID, // 5
	FILESYSTEM_DROPPED_FILE_ID,
	FILESYSTEM_FILE_DATA_ID,

	// Font
	FONT_GLYPH_DATA_ID, // 8
	FONT_RASTERIZER_ID,

	// Graphics
	GRAPHICS_DRAWABLE_ID, // 10
	GRAPHICS_TEXTURE_ID,
	GRAPHICS_IMAGE_ID,
	GRAPHICS_QUAD_ID,
	GRAPHICS_FONT_ID,
	GRAPHICS_PARTICLE_SYSTEM_ID, // 15
	GRAPHICS_SPRITE_BATCH_ID,
	GRAPHICS_CANVAS_ID,
	GRAPHICS_SHADER_ID,
	GRAPHICS_MESH_ID,
	GRAPHICS_TEXT_ID, // 20
	GRAPHICS_VIDEO_ID,

	// Image
	IMAGE_IMAGE_DATA_ID, // 22
	IMAGE_COMPRESSED_IMAGE_DATA_ID,

	// Joystick
	JOYSTICK_JOYSTICK_ID, // 24

	// Math
	MATH_RANDOM_GENERATOR_ID, // 25
	MATH_BEZIER_CURVE_ID,
	MATH_COMPRESSED_DATA_ID,

	// Audio
	AUDIO_SOURCE_ID, // 28

	// Sound
	SOUND_SOUND_DATA_ID, // 29
	SOUND_DECODER_ID,

	// Mouse
	MOUSE_CURSOR_ID, // 31

	// Physics
	PHYSICS_WORLD_ID, // 32
	PHYSICS_CONTACT_ID,
	PHYSICS_BODY_ID,
	PHYSICS_FIXTURE_ID,
	PHYSICS_SHAPE_ID, // 36
	PHYSICS_CIRCLE_SHAPE_ID,
	PHYSICS_POLYGON_SHAPE_ID,
	PHYSICS_EDGE_SHAPE_ID,
	PHYSICS_CHAIN_SHAPE_ID, // 40
	PHYSICS_JOINT_ID,
	PHYSICS_MOUSE_JOINT_ID,
	PHYSICS_DISTANCE_JOINT_ID,
	PHYSICS_PRISMATIC_JOINT_ID,
	PHYSICS_REVOLUTE_JOINT_ID, // 45
	PHYSICS_PULLEY_JOINT_ID,
	PHYSICS_GEAR_JOINT_ID,
	PHYSICS_FRICTION_JOINT_ID,
	PHYSICS_WELD_JOINT_ID,
	PHYSICS_ROPE_JOINT_ID, // 50
	PHYSICS_WHEEL_JOINT_ID,
	PHYSICS_MOTOR_JOINT_ID,

	// Thread
	THREAD_THREAD_ID, // 53
	THREAD_CHANNEL_ID,

	// Video
	VIDEO_VIDEO_STREAM_ID, // 55

	// Modules with their own ids
	MODULE_FILESYSTEM_ID, // 56
	MODULE_GRAPHICS_ID,
	MODULE_IMAGE_ID,
	MODULE_SOUND_ID, // 59

	TYPE_MAX_ENUM
};

typedef std::bitset<TYPE_MAX_ENUM> bits;

// Ancestry sets, indexed by type id: a type's own bit plus its parent's set.
extern const bits *const typeFlags;

// The type a type derives from (INVALID_ID for the roots).
Type getParentType(Type t);

class Object;

// Objects of some types belong to the Lua state that made them: they hold
// references into it, or live in a physics world stepped on its thread. Such
// a type registers a check that says why an object may not leave its state
// (or null when this one may); values carried between states are refused.
typedef const char *(*StateBoundCheck)(Object *object);
void setStateBoundCheck(Type type, StateBoundCheck check);
// Why an object of type t (the check of t or of an ancestor) must stay, or null.
const char *getStateBoundReason(Type t, Object *object);

// Names are recorded at run time by type and module registration. Both
// directions return false when there is no name.
void addTypeName(Type type, const char *name);
bool getTypeName(const char *in, Type &out);
bool getTypeName(Type in, const char *&out);

} // voze
