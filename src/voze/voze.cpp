/*
 * Fills the global voze table of a Lua state with version data and a few functions, and registers
 * the openers that a later require runs. The constant table modules lists each engine module with
 * its opener, or with null when the build leaves the module out. That one table drives the
 * preloading in luaopen_voze, the answer of isModuleBuilt and the error text for a missing module.
 * Names the preload entries do not cover fall through to two searchers added at the end of the
 * search order.
 */
#include "voze/voze.h"
#include "voze/libraries.h"
#include "host/profiler.h"
#include "common/wrap_Data.h"

#include "voze_modules_config.h"
#ifdef VOZE_HAS_MODULE_GRAPHICS
#include "modules/graphics/Graphics.h"
#endif
#if defined(VOZE_HAS_SERVICES) && defined(VOZE_HAS_MODULE_FILESYSTEM)
#include "common/Module.h"
#include "modules/filesystem/Filesystem.h"
#include "services/Platform.h"
// Needs both the services and the filesystem module, because saveIdentity reads from the second on
// behalf of the first.
#define VOZE_SERVICES_FOLLOW_SAVE_IDENTITY 1
#endif

#ifdef VOZE_HAS_MODULE_THREAD
#include "modules/thread/LuaThread.h"
#endif

#include <SDL_hints.h>

#include <cstring>
#include <string>

// Gives the version compiled into this library. The program entry compares it with the version
// compiled into itself and ends with status 1 when the two strings differ.
VOZE_EXPORT const char *voze_version(void)
{
	return VOZE_VERSION_STRING;
}

VOZE_EXPORT const char *voze_codename(void)
{
	return VOZE_VERSION_CODENAME;
}

// Opening functions of the modules this build has.
#define VOZE_DECLARE_MODULE(name) extern "C" int luaopen_voze_##name(lua_State *L);
#ifdef VOZE_HAS_MODULE_AUDIO
// The guards of these declarations must match those of the modules table: VOZE_ENTRY names a
// function that is declared only here, so a row without its declaration does not compile. A new
// engine module needs both.
VOZE_DECLARE_MODULE(audio)
#endif
#ifdef VOZE_HAS_MODULE_EVENT
VOZE_DECLARE_MODULE(event)
#endif
#ifdef VOZE_HAS_MODULE_FILESYSTEM
VOZE_DECLARE_MODULE(filesystem)
#endif
#ifdef VOZE_HAS_MODULE_FONT
VOZE_DECLARE_MODULE(font)
#endif
#ifdef VOZE_HAS_MODULE_GRAPHICS
VOZE_DECLARE_MODULE(graphics)
#endif
#ifdef VOZE_HAS_MODULE_IMAGE
VOZE_DECLARE_MODULE(image)
#endif
#ifdef VOZE_HAS_MODULE_JOYSTICK
VOZE_DECLARE_MODULE(joystick)
#endif
#ifdef VOZE_HAS_MODULE_KEYBOARD
VOZE_DECLARE_MODULE(keyboard)
#endif
#ifdef VOZE_HAS_MODULE_MATH
VOZE_DECLARE_MODULE(math)
#endif
#ifdef VOZE_HAS_MODULE_MOUSE
VOZE_DECLARE_MODULE(mouse)
#endif
#ifdef VOZE_HAS_MODULE_PHYSICS
VOZE_DECLARE_MODULE(physics)
#endif
#ifdef VOZE_HAS_MODULE_SOUND
VOZE_DECLARE_MODULE(sound)
#endif
#ifdef VOZE_HAS_MODULE_SYSTEM
VOZE_DECLARE_MODULE(system)
#endif
#ifdef VOZE_HAS_MODULE_TIMER
VOZE_DECLARE_MODULE(timer)
#endif
#ifdef VOZE_HAS_MODULE_THREAD
VOZE_DECLARE_MODULE(thread)
#endif
#ifdef VOZE_HAS_MODULE_TOUCH
VOZE_DECLARE_MODULE(touch)
#endif
#ifdef VOZE_HAS_MODULE_VIDEO
VOZE_DECLARE_MODULE(video)
#endif
#ifdef VOZE_HAS_MODULE_WINDOW
VOZE_DECLARE_MODULE(window)
#endif
#ifdef VOZE_HAS_BOOT_SCRIPT
extern "C" int luaopen_voze_boot(lua_State *L);
extern "C" int luaopen_voze_nogame(lua_State *L);
extern "C" int luaopen_voze_automation(lua_State *L);
#endif

namespace voze
{

namespace
{

// One row of the modules table: the full name given to require, and the function that opens the
// module.
struct ModuleEntry
{
	const char *name;
	lua_CFunction open; // null when this build does not have the module
};

// VOZE_ENTRY(audio) becomes { "voze.audio", luaopen_voze_audio }. VOZE_MISSING keeps the name but
// never mentions the function, so nothing undeclared is referred to.
#define VOZE_ENTRY(name) { "voze." #name, luaopen_voze_##name }
#define VOZE_MISSING(name) { "voze." #name, nullptr }

// Both branches of each guard add a row. A module left out therefore stays known by name, which
// lets searchMissingModule tell it from a name that was never an engine module.
const ModuleEntry modules[] = {
#ifdef VOZE_HAS_MODULE_AUDIO
	VOZE_ENTRY(audio),
#else
	VOZE_MISSING(audio),
#endif
#ifdef VOZE_HAS_MODULE_EVENT
	VOZE_ENTRY(event),
#else
	VOZE_MISSING(event),
#endif
#ifdef VOZE_HAS_MODULE_FILESYSTEM
	VOZE_ENTRY(filesystem),
#else
	VOZE_MISSING(filesystem),
#endif
#ifdef VOZE_HAS_MODULE_FONT
	VOZE_ENTRY(font),
#else
	VOZE_MISSING(font),
#endif
#ifdef VOZE_HAS_MODULE_GRAPHICS
	VOZE_ENTRY(graphics),
#else
	VOZE_MISSING(graphics),
#endif
#ifdef VOZE_HAS_MODULE_IMAGE
	VOZE_ENTRY(image),
#else
	VOZE_MISSING(image),
#endif
#ifdef VOZE_HAS_MODULE_JOYSTICK
	VOZE_ENTRY(joystick),
#else
	VOZE_MISSING(joystick),
#endif
#ifdef VOZE_HAS_MODULE_KEYBOARD
	VOZE_ENTRY(keyboard),
#else
	VOZE_MISSING(keyboard),
#endif
#ifdef VOZE_HAS_MODULE_MATH
	VOZE_ENTRY(math),
#else
	VOZE_MISSING(math),
#endif
#ifdef VOZE_HAS_MODULE_MOUSE
	VOZE_ENTRY(mouse),
#else
	VOZE_MISSING(mouse),
#endif
#ifdef VOZE_HAS_MODULE_PHYSICS
	VOZE_ENTRY(physics),
#else
	VOZE_MISSING(physics),
#endif
#ifdef VOZE_HAS_MODULE_SOUND
	VOZE_ENTRY(sound),
#else
	VOZE_MISSING(sound),
#endif
#ifdef VOZE_HAS_MODULE_SYSTEM
	VOZE_ENTRY(system),
#else
	VOZE_MISSING(system),
#endif
#ifdef VOZE_HAS_MODULE_TIMER
	VOZE_ENTRY(timer),
#else
	VOZE_MISSING(timer),
#endif
#ifdef VOZE_HAS_MODULE_THREAD
	VOZE_ENTRY(thread),
#else
	VOZE_MISSING(thread),
#endif
#ifdef VOZE_HAS_MODULE_TOUCH
	VOZE_ENTRY(touch),
#else
	VOZE_MISSING(touch),
#endif
#ifdef VOZE_HAS_MODULE_VIDEO
	VOZE_ENTRY(video),
#else
	VOZE_MISSING(video),
#endif
#ifdef VOZE_HAS_MODULE_WINDOW
	VOZE_ENTRY(window),
#else
	VOZE_MISSING(window),
#endif
};

// Counts the rows with a null opener too, so loops over the table have to test open before they
// use it.
const int NUM_MODULES = (int) (sizeof(modules) / sizeof(modules[0]));

// Returns four Lua values: major, minor and revision as integers, then the codename.
int w_getVersion(lua_State *L)
{
	lua_pushinteger(L, VOZE_VERSION_MAJOR);
	lua_pushinteger(L, VOZE_VERSION_MINOR);
	lua_pushinteger(L, VOZE_VERSION_REVISION);
	lua_pushstring(L, VOZE_VERSION_CODENAME);
	return 4;
}

// Ends with a null pointer, which stops the loops in w_isVersionCompatible and luaopen_voze. The
// running version comes first, so the runtime is compatible with itself.
const char *const compatibleVersions[] = { VOZE_VERSION_STRING, "0.10.1", "0.10.0", nullptr };

// Takes one string or three integers and compares the text exactly. The arguments 0, 10, 1 become
// "0.10.1" and match; the string "0.10" does not match "0.10.1", since no part is filled in. A
// numeric first argument goes to the three-integer form, because the type test accepts real
// strings only.
int w_isVersionCompatible(lua_State *L)
{
	std::string version;
	if (lua_type(L, 1) == LUA_TSTRING)
		version = luax_tostring(L, 1);
	else
	{
		int major = luax_checkint(L, 1);
		int minor = luax_checkint(L, 2);
		int rev = luax_checkint(L, 3);
		version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(rev);
	}

	for (int i = 0; compatibleVersions[i] != nullptr; i++)
	{
		if (version == compatibleVersions[i])
		{
			lua_pushboolean(L, 1);
			return 1;
		}
	}
	lua_pushboolean(L, 0);
	return 1;
}

// SDL hints are strings, so the boolean is passed on as "1" or "0".
int w__setAccelerometerAsJoystick(lua_State *L)
{
	bool enable = luax_toboolean(L, 1);
	SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, enable ? "1" : "0");
	return 0;
}

// Set by the boot script from the game's configuration, before the graphics
// module creates its context.
int w__setGammaCorrect(lua_State *L)
{
#ifdef VOZE_HAS_MODULE_GRAPHICS
	graphics::setGammaCorrect(luax_toboolean(L, 1));
#endif
	// Without the graphics module the argument is ignored, so the boot script can call this in any
	// build.
	return 0;
}

// Searcher for engine modules this build does not have: require reports the
// module by name instead of listing every file it looked for.
int searchMissingModule(lua_State *L)
{
	const char *name = luaL_checkstring(L, 1);
	for (int i = 0; i < NUM_MODULES; i++)
	{
		if (modules[i].open == nullptr && strcmp(modules[i].name, name) == 0)
		{
			// A string returned by a searcher becomes part of the error text of require, hence the
			// leading newline and tab. Returning nothing, as below for other names, adds no text.
			lua_pushfstring(L, "\n\tthe engine module '%s' is not built into this runtime", name);
			return 1;
		}
	}
	return 0;
}

// Returns the opener as the loader for the name "profiler", and nothing for other names so that
// the search goes on.
int searchProfiler(lua_State *L)
{
	if (strcmp(luaL_checkstring(L, 1), "profiler") != 0)
		return 0;
	lua_pushcfunction(L, luaopen_profiler);
	return 1;
}

#ifdef VOZE_SERVICES_FOLLOW_SAVE_IDENTITY
// The services name their stored state after the game's save identity, which
// the filesystem module keeps (read on the main thread, where it lives).
std::string saveIdentity()
{
	// A missing instance and a null identity both end as an empty string; a std::string must not
	// be built from a null pointer.
	auto *fs = Module::getInstance<filesystem::Filesystem>(Module::M_FILESYSTEM);
	const char *identity = fs != nullptr ? fs->getIdentity() : nullptr;
	return identity != nullptr ? identity : "";
}
#endif

} // anonymous namespace

// Asked by the program entry once a run has ended: true makes it leave through quick_exit instead
// of SDL_Quit and a normal return.
bool hasRunningWorkers()
{
#ifdef VOZE_HAS_MODULE_THREAD
	return thread::LuaThread::getRunningCount() > 0;
#else
	return false;
#endif
}

// Takes the short name, which must not be null: "audio" is looked up as "voze.audio". A module
// left out of the build and an unknown name both give false.
bool isModuleBuilt(const char *name)
{
	std::string full = std::string("voze.") + name;
	for (int i = 0; i < NUM_MODULES; i++)
		if (full == modules[i].name)
			return modules[i].open != nullptr;
	return false;
}

} // voze

// Opener behind require("voze"). From luax_insistglobal on, the voze table lies on top of the
// stack, so each pushed value is stored with index -2 and popped again.
extern "C" int luaopen_voze(lua_State *L)
{
	using namespace voze;

	luax_insistpinnedthread(L);
	luax_setvozeopener(luaopen_voze);
#ifdef VOZE_SERVICES_FOLLOW_SAVE_IDENTITY
	// Passes the function, not its result, so the identity can be looked up later; the filesystem
	// module's preload entry is not even registered yet at this point.
	services::setGameIdentitySource(saveIdentity);
#endif
	luax_insistglobal(L, "voze");

	lua_pushstring(L, VOZE_VERSION_STRING);
	lua_setfield(L, -2, "_version");
	lua_pushnumber(L, VOZE_VERSION_MAJOR);
	lua_setfield(L, -2, "_version_major");
	lua_pushnumber(L, VOZE_VERSION_MINOR);
	lua_setfield(L, -2, "_version_minor");
	lua_pushnumber(L, VOZE_VERSION_REVISION);
	lua_setfield(L, -2, "_version_revision");
	lua_pushstring(L, VOZE_VERSION_CODENAME);
	lua_setfield(L, -2, "_version_codename");

	lua_pushcfunction(L, w__setAccelerometerAsJoystick);
	lua_setfield(L, -2, "_setAccelerometerAsJoystick");
	lua_pushcfunction(L, w__setGammaCorrect);
	lua_setfield(L, -2, "_setGammaCorrect");

	// Lua lists start at 1, hence i + 1: entry 1 is the running version, entry 2 "0.10.1" and
	// entry 3 "0.10.0".
	lua_newtable(L);
	for (int i = 0; compatibleVersions[i] != nullptr; i++)
	{
		lua_pushstring(L, compatibleVersions[i]);
		lua_rawseti(L, -2, i + 1);
	}
	lua_setfield(L, -2, "_version_compat");

	lua_pushcfunction(L, w_getVersion);
	lua_setfield(L, -2, "getVersion");
	lua_pushcfunction(L, w_isVersionCompatible);
	lua_setfield(L, -2, "isVersionCompatible");

	// Games are made for the device; on every platform the runtime presents
	// itself as that device.
	lua_pushstring(L, "iOS");
	lua_setfield(L, -2, "_os");

	// Only registers the openers; a module is opened by the first require of its name. Null
	// openers are skipped and left to searchMissingModule.
	for (int i = 0; i < NUM_MODULES; i++)
		if (modules[i].open != nullptr)
			luax_preload(L, modules[i].open, modules[i].name);
	luax_register_searcher(L, searchMissingModule, -1);

#ifdef VOZE_HAS_BOOT_SCRIPT
	// The program entry requires "voze.boot" right after "voze", so this entry has to exist when
	// this function returns.
	luax_preload(L, luaopen_voze_nogame, "voze.nogame");
	luax_preload(L, luaopen_voze_boot, "voze.boot");
	luax_preload(L, luaopen_voze_automation, "voze.automation");
#endif

	luaopen_data(L);

	preloadSocketLibraries(L);
	luax_preload(L, luaopen_luautf8, "utf8");
	luax_preload(L, luaopen_enet, "enet");
	// Games' own spans in a --profile trace (empty functions otherwise). Found
	// after the game's own modules, so a game's profiler.lua still wins.
	luax_register_searcher(L, searchProfiler, -1);

	// Hands the top of the stack to require, so the steps above must leave the voze table there.
	// The program entry sets _exe on this value.
	return 1;
}
