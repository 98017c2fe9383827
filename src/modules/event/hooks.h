#pragma once

// What the event translation asks of other modules. Each module that takes
// part implements the interface beside its Module base; the translation finds
// the module through the module registry and uses the interface only when the
// instance provides it, so every hook is optional.

#include "common/Object.h"

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <cstdint>

namespace voze
{
namespace event
{

// Window module (registry kind window).
class WindowHooks
{
public:
	virtual ~WindowHooks() {}
	// Window units to drawable pixels, in place.
	virtual void windowToPixelCoords(double *x, double *y) const = 0;
	// The drawable size in pixels.
	virtual void getPixelDimensions(int &width, int &height) const = 0;
	// SDL's size-changed event for the window (window units).
	virtual void onSizeChanged(int width, int height) = 0;
};

// Graphics module (registry kind graphics): paused while in the background.
class GraphicsHooks
{
public:
	virtual ~GraphicsHooks() {}
	virtual void setActive(bool active) = 0;
};

// Keyboard module (registry kind keyboard).
class KeyboardHooks
{
public:
	virtual ~KeyboardHooks() {}
	virtual bool hasKeyRepeat() const = 0;
};

// Touch module (registered as "voze.touch.sdl"): keeps the active touches.
struct TouchInfo
{
	int64_t id;
	double x, y, dx, dy; // pixels
	double pressure;
};

class TouchHooks
{
public:
	virtual ~TouchHooks() {}
	// type is SDL_FINGERDOWN, SDL_FINGERUP or SDL_FINGERMOTION.
	virtual void onEvent(Uint32 type, const TouchInfo &info) = 0;
};

// Joystick module (registry kind joystick). Returned joysticks are engine
// objects of type JOYSTICK_JOYSTICK_ID owned by the module; the translation
// retains what it puts into a message.
class JoystickHooks
{
public:
	virtual ~JoystickHooks() {}
	// The joystick for an SDL instance id, null when unknown.
	virtual Object *getJoystickFromID(SDL_JoystickID id) = 0;
	// Opens the device at an SDL device index; null on failure.
	virtual Object *addJoystick(int deviceIndex) = 0;
	virtual void removeJoystick(Object *joystick) = 0;
	virtual float clampval(float value) const = 0;
	// Engine names, null when the value has none.
	virtual const char *getHatName(Uint8 hat) const = 0;
	virtual const char *getGamepadAxisName(SDL_GameControllerAxis axis) const = 0;
	virtual const char *getGamepadButtonName(SDL_GameControllerButton button) const = 0;
};

} // event
} // voze
