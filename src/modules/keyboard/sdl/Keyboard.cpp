#include "modules/keyboard/sdl/Keyboard.h"
#include "host/sdl/keynames.h"
#include "modules/window/Window.h"
#include "common/Exception.h"
#include "host/automation.h"

#include <SDL.h>

namespace voze
{
namespace keyboard
{
namespace sdl
{

using host::sdl::getKeyFromName;
using host::sdl::getKeyName;
using host::sdl::getScancodeFromName;
using host::sdl::getScancodeName;

namespace
{

// Held on the real keyboard or by the input script.
bool scancodeHeld(const Uint8 *state, SDL_Scancode sc)
{
	return sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES && (state[sc] || automation::getScriptedKeyState()[sc]);
}

} // anonymous namespace

Keyboard::Keyboard()
{
	// The layout (key codes for scancodes) is known once video is up.
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
		throw Exception("Could not initialize SDL video subsystem (%s)", SDL_GetError());
}

Keyboard::~Keyboard()
{
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Keyboard::setTextInput(bool enable)
{
	if (enable)
		SDL_StartTextInput();
	else
		SDL_StopTextInput();
}

void Keyboard::setTextInput(bool enable, double x, double y, double w, double h)
{
	// SDL takes the area in window units (points on a high-density screen,
	// also when the density is only emulated with --pixel-scale).
	if (window::Window *win = Module::getInstance<window::Window>(M_WINDOW))
	{
		win->fromPixels(x, y, x, y);
		win->fromPixels(w, h, w, h);
	}
	SDL_Rect rect = { (int) x, (int) y, (int) w, (int) h };
	SDL_SetTextInputRect(&rect);
	setTextInput(enable);
}

bool Keyboard::hasTextInput() const
{
	return SDL_IsTextInputActive() != SDL_FALSE;
}

bool Keyboard::hasScreenKeyboard() const
{
	return SDL_HasScreenKeyboardSupport() != SDL_FALSE;
}

bool Keyboard::isDown(const char *const *keys, int count) const
{
	const Uint8 *state = SDL_GetKeyboardState(nullptr);
	for (int i = 0; i < count; i++)
	{
		SDL_Keycode key;
		// Where the current layout puts the key.
		if (getKeyFromName(keys[i], key) && scancodeHeld(state, SDL_GetScancodeFromKey(key)))
			return true;
	}
	return false;
}

bool Keyboard::isScancodeDown(const char *const *scancodes, int count) const
{
	const Uint8 *state = SDL_GetKeyboardState(nullptr);
	for (int i = 0; i < count; i++)
	{
		SDL_Scancode sc;
		if (getScancodeFromName(scancodes[i], sc) && scancodeHeld(state, sc))
			return true;
	}
	return false;
}

const char *Keyboard::getScancodeFromKey(const char *key) const
{
	SDL_Keycode code;
	if (!getKeyFromName(key, code))
		throw Exception("Invalid key constant: %s", key);
	return getScancodeName(SDL_GetScancodeFromKey(code));
}

const char *Keyboard::getKeyFromScancode(const char *scancode) const
{
	SDL_Scancode sc;
	if (!getScancodeFromName(scancode, sc))
		throw Exception("Invalid scancode: %s", scancode);
	return getKeyName(SDL_GetKeyFromScancode(sc));
}

} // sdl
} // keyboard
} // voze
