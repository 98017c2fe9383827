#pragma once

// The engine's names for gamepad axes and buttons and joystick hat
// directions, with their SDL values. The joystick module, the event
// translation and the scripted-input parser share them.

#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>

namespace voze
{
namespace host
{
namespace sdl
{

// Null when the value has no engine name.
const char *getGamepadAxisName(SDL_GameControllerAxis axis);
const char *getGamepadButtonName(SDL_GameControllerButton button);
// SDL's hat bits (SDL_HAT_*); null for any other combination.
const char *getHatName(Uint8 hat);

bool getGamepadAxisFromName(const char *name, SDL_GameControllerAxis &axis);
bool getGamepadButtonFromName(const char *name, SDL_GameControllerButton &button);
bool getHatFromName(const char *name, Uint8 &hat);

} // sdl
} // host
} // voze
