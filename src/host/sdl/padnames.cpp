/*
 * Translates between SDL gamepad or hat values and short names, in both directions, from constant
 * tables. For axes and buttons the array index is the SDL value, so value to name is a
 * range-checked index and name to value is a linear search. Hat values are bit masks, so they are
 * stored beside their names and scanned either way. A failed lookup gives null or false and leaves
 * the output argument as it was.
 */
#include "host/sdl/padnames.h"

#include <cstring>

namespace voze
{
namespace host
{
namespace sdl
{

namespace
{

// In SDL's order: engine axis i + 1 is SDL axis i, likewise for buttons.
const char *const axisNames[] = { "leftx", "lefty", "rightx", "righty", "triggerleft", "triggerright" };
const char *const buttonNames[] = { "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
	"leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright" };

struct HatName
{
	Uint8 bits;
	const char *name;
};

// Diagonals need their own rows because lookups compare the whole value: SDL_HAT_RIGHTUP is 0x02 |
// 0x01 = 0x03, which equals neither "r" nor "u".
const HatName hatNames[] = {
	{ SDL_HAT_CENTERED, "c" },
	{ SDL_HAT_UP, "u" },
	{ SDL_HAT_RIGHT, "r" },
	{ SDL_HAT_DOWN, "d" },
	{ SDL_HAT_LEFT, "l" },
	{ SDL_HAT_RIGHTUP, "ru" },
	{ SDL_HAT_RIGHTDOWN, "rd" },
	{ SDL_HAT_LEFTUP, "lu" },
	{ SDL_HAT_LEFTDOWN, "ld" },
};

template <size_t N>
int indexOf(const char *const (&names)[N], const char *name)
{
	for (size_t i = 0; i < N; i++)
	{
		if (strcmp(names[i], name) == 0)
			return (int) i;
	}
	return -1;
}

} // anonymous namespace

const char *getGamepadAxisName(SDL_GameControllerAxis axis)
{
	// The lower bound turns away SDL_CONTROLLER_AXIS_INVALID, which is -1.
	return axis >= 0 && axis < (int) SDL_arraysize(axisNames) ? axisNames[axis] : nullptr;
}

const char *getGamepadButtonName(SDL_GameControllerButton button)
{
	return button >= 0 && button < (int) SDL_arraysize(buttonNames) ? buttonNames[button] : nullptr;
}

const char *getHatName(Uint8 hat)
{
	for (const HatName &h : hatNames)
	{
		if (h.bits == hat)
			return h.name;
	}
	return nullptr;
}

bool getGamepadAxisFromName(const char *name, SDL_GameControllerAxis &axis)
{
	int i = indexOf(axisNames, name);
	if (i < 0)
		return false;
	axis = (SDL_GameControllerAxis) i;
	return true;
}

bool getGamepadButtonFromName(const char *name, SDL_GameControllerButton &button)
{
	int i = indexOf(buttonNames, name);
	if (i < 0)
		return false;
	button = (SDL_GameControllerButton) i;
	return true;
}

bool getHatFromName(const char *name, Uint8 &hat)
{
	for (const HatName &h : hatNames)
	{
		if (strcmp(h.name, name) == 0)
		{
			hat = h.bits;
			return true;
		}
	}
	return false;
}

} // sdl
} // host
} // voze
