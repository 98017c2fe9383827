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

	// The instance of that kind with a reference of the caller's own, or
	// null. For code on other threads, where the last reference may be
	// released (and the instance half destroyed) at any moment.
	static Module *retainInstance(ModuleType type);

	// Opening a module (find the instance or make it, and register it) runs
	// under this process-wide lock, so that workers opening the same module
	// at once get one instance. retainInstance under it also waits out an
	// instance that is being destroyed, so a new one never meets its
	// predecessor's process-wide state half torn down.
	class OpenLock
	{
	public:
		OpenLock();
		~OpenLock();
		OpenLock(const OpenLock &) = delete;
		OpenLock &operator=(const OpenLock &) = delete;
	};
	static Module *retainOrAwaitInstance(ModuleType type);

private:
	static Module *getInstanceOfKind(ModuleType type);
};

} // voze
