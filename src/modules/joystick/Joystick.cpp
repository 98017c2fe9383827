/*
 * Translates between the engine's joystick enums and their names, and tidies axis readings. Hat
 * names pass through SDL's hat bits and a table indexed by the enum, gamepad names through SDL's
 * enum values, and input types through a string map. The hat and gamepad lookups return false when
 * nothing matches.
 */
#include "modules/joystick/Joystick.h"
#include "host/sdl/padnames.h"
#include "common/StringMap.h"

#include <cmath>

namespace voze
{
namespace joystick
{

using namespace host::sdl;

namespace
{

// Engine hats in value order, by SDL's hat bits.
const Uint8 hatBits[] = { 0, SDL_HAT_CENTERED, SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT,
	SDL_HAT_RIGHTUP, SDL_HAT_RIGHTDOWN, SDL_HAT_LEFTUP, SDL_HAT_LEFTDOWN };

const StringMap<Joystick::InputType, Joystick::INPUT_TYPE_MAX_ENUM>::Entry inputTypeEntries[] = {
	{ "axis", Joystick::INPUT_TYPE_AXIS },
	{ "button", Joystick::INPUT_TYPE_BUTTON },
	{ "hat", Joystick::INPUT_TYPE_HAT },
};
const StringMap<Joystick::InputType, Joystick::INPUT_TYPE_MAX_ENUM> inputTypes(inputTypeEntries);

} // anonymous namespace

float Joystick::clampval(float x)
{
	// Sizes from 0.01 to 0.99 pass unchanged: 0.5 stays 0.5, while 0.004 becomes 0 and -0.995
	// becomes -1.
	if (std::fabs(x) < 0.01f)
		return 0.0f;
	if (x > 0.99f)
		return 1.0f;
	if (x < -0.99f)
		return -1.0f;
	return x;
}

bool Joystick::getConstant(const char *in, Hat &out)
{
	Uint8 bits;
	if (!getHatFromName(in, bits))
		return false;
	// Skips slot 0, which holds the same 0 as SDL_HAT_CENTERED; starting there would turn the
	// centred hat into HAT_INVALID.
	for (int i = HAT_CENTERED; i <= HAT_LEFTDOWN; i++)
	{
		if (hatBits[i] == bits)
		{
			out = (Hat) i;
			return true;
		}
	}
	return false;
}

bool Joystick::getConstant(Hat in, const char *&out)
{
	// Keeps the index inside the table, whose last slot is 9 although HAT_MAX_ENUM is 16.
	if (in < HAT_CENTERED || in > HAT_LEFTDOWN)
		return false;
	out = getHatName(hatBits[in]);
	return out != nullptr;
}

bool Joystick::getConstant(const char *in, GamepadAxis &out)
{
	SDL_GameControllerAxis a;
	if (!getGamepadAxisFromName(in, a))
		return false;
	// SDL counts axes from 0, the engine from 1 with 0 kept for invalid, so left x goes from 0 to
	// 1.
	out = (GamepadAxis) (a + 1);
	return true;
}

bool Joystick::getConstant(GamepadAxis in, const char *&out)
{
	out = getGamepadAxisName((SDL_GameControllerAxis) (in - 1));
	return out != nullptr;
}

bool Joystick::getConstant(const char *in, GamepadButton &out)
{
	SDL_GameControllerButton b;
	if (!getGamepadButtonFromName(in, b))
		return false;
	out = (GamepadButton) (b + 1);
	return true;
}

bool Joystick::getConstant(GamepadButton in, const char *&out)
{
	out = getGamepadButtonName((SDL_GameControllerButton) (in - 1));
	return out != nullptr;
}

bool Joystick::getConstant(const char *in, InputType &out)
{
	return inputTypes.find(in, out);
}

bool Joystick::getConstant(InputType in, const char *&out)
{
	return inputTypes.find(in, out);
}

} // joystick
} // voze
