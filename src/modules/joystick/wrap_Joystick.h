#pragma once

#include "modules/joystick/Joystick.h"
#include "common/runtime.h"

namespace voze
{
namespace joystick
{

Joystick *luax_checkjoystick(lua_State *L, int idx);
// A gamepad axis or button name (axis names first); raises for others.
Joystick::GamepadInput luax_checkgamepadinput(lua_State *L, int idx);
// Pushes the input type, 1-based index and, for hats, the hat name.
int luax_pushjoystickinput(lua_State *L, const Joystick::JoystickInput &in);
extern "C" int luaopen_joystick(lua_State *L);

} // joystick
} // voze
