#pragma once

// The engine's key and scancode names and their SDL counterparts. The
// keyboard module and the scripted-input parser use the same tables.

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <string>

namespace voze
{
namespace host
{
namespace sdl
{

// "unknown" when the key code has no engine name.
const char *getKeyName(SDL_Keycode key);
bool getKeyFromName(const char *name, SDL_Keycode &key);
inline bool getKeyFromName(const std::string &name, SDL_Keycode &key)
{
	return getKeyFromName(name.c_str(), key);
}

// "unknown" when the scancode has no engine name.
const char *getScancodeName(SDL_Scancode scancode);
bool getScancodeFromName(const char *name, SDL_Scancode &scancode);
inline bool getScancodeFromName(const std::string &name, SDL_Scancode &scancode)
{
	return getScancodeFromName(name.c_str(), scancode);
}

} // sdl
} // host
} // voze
