#pragma once

#include "common/Object.h"

#include <string>

namespace voze
{

// Base of every engine module. One instance of each kind exists per process
// while anything references it; other modules find it through the registry.
class Module : public Object
{
public:
	enum ModuleType
	{
		M_AUDIO,
		M_EVENT,
		M_FILESYSTEM,
		M_FONT,
		M_GRAPHICS,
		M_IMAGE,
		M_JOYSTICK,
		M_KEYBOARD,
		M_MATH,
		M_MOUSE,
		M_PHYSICS,
		M_SOUND,
		M_SYSTEM,
		M_THREAD,
		M_TIMER,
		M_TOUCH,
		M_WINDOW,
		M_VIDEO,
		M_MAX_ENUM
	};

	~Module() override;

	virtual ModuleType getModuleType() const = 0;
	virtual const char *getName() const = 0;

	// Throws Exception on a null instance or a name clash with another instance.
	static void registerInstance(Module *instance);
	static Module *getInstance(const std::string &name);

	template <typename T>
	static T *getInstance(ModuleType type)
	{
		return type < M_MAX_ENUM ? (T *) getInstanceOfKind(type) : nullptr;
	}

private:
	static Module *getInstanceOfKind(ModuleType type);
};

} // voze
