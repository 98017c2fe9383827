/*
 * Exposes the audio module to Lua as plain functions and creates the module when the library is
 * opened. A call from Lua reads and checks its arguments from the stack, forwards them to the one
 * registered Audio instance and pushes the results back. luaopen_voze_audio has to run first,
 * since it sets up the instance that the wrappers fetch from the module registry. One C function
 * at the end skips Lua altogether, so that the host can pull rendered sound directly.
 */
#include "modules/audio/Audio.h"
#include "modules/audio/null/Audio.h"
#include "modules/audio/openal/Audio.h"
#include "modules/audio/wrap_Source.h"
#include "common/config.h"
#include "common/Exception.h"

#include <cstdio>

namespace voze
{
namespace audio
{

// Looked up afresh at each use, so no wrapper holds a pointer of its own to the module.
#define instance() (Module::getInstance<Audio>(Module::M_AUDIO))

int w_getSourceCount(lua_State *L)
{
	lua_pushinteger(L, instance()->getSourceCount());
	return 1;
}

// Turns argument 1 step by step into something a Source can be built from: newSource("a.ogg",
// "static") goes from string to Decoder to SoundData, while a missing type or "stream" stops at
// the Decoder. SoundData passed in by the script is used directly, whatever valid type is named.
int w_newSource(lua_State *L)
{
	// lua_type is compared directly because lua_isstring would accept numbers as file names too.
	bool convert = lua_type(L, 1) == LUA_TSTRING || luax_istype(L, 1, FILESYSTEM_FILE_ID) ||
	               luax_istype(L, 1, FILESYSTEM_FILE_DATA_ID);
	if (convert || (!lua_isnoneornil(L, 2) && luax_istype(L, 1, SOUND_DECODER_ID)))
	{
		// The conversions live in voze.sound, which may not be loaded yet.
		luax_require(L, "voze.sound");
		// Without the pop, the value left by the require would sit at index 2 when the script
		// passed one argument, and would be read below as the source type.
		lua_pop(L, 1);
	}
	if (convert)
		luax_convobj(L, 1, "sound", "newDecoder");

	Source::Type stype = Source::TYPE_STREAM;
	if (!lua_isnoneornil(L, 2))
	{
		const char *name = luaL_checkstring(L, 2);
		if (!Source::getConstant(name, stype))
			return luaL_error(L, "Invalid source type: %s", name);
	}

	if (stype == Source::TYPE_STATIC && luax_istype(L, 1, SOUND_DECODER_ID))
		luax_convobj(L, 1, "sound", "newSoundData");

	Source *t = nullptr;
	if (luax_istype(L, 1, SOUND_SOUND_DATA_ID))
	{
		sound::SoundData *sd = luax_checktype<sound::SoundData>(L, 1, SOUND_SOUND_DATA_ID);
		luax_catchexcept(L, [&]() { t = instance()->newSource(sd); });
	}
	else if (luax_istype(L, 1, SOUND_DECODER_ID))
	{
		sound::Decoder *d = luax_checktype<sound::Decoder>(L, 1, SOUND_DECODER_ID);
		luax_catchexcept(L, [&]() { t = instance()->newSource(d); });
	}
	else
		return luax_typerror(L, 1, "Decoder or SoundData");

	// Push before release: this function's own reference keeps the Source alive until Lua holds
	// one.
	luax_pushtype(L, AUDIO_SOURCE_ID, t);
	t->release();
	return 1;
}

int w_play(lua_State *L)
{
	Source *s = luax_checksource(L, 1);
	lua_pushboolean(L, instance()->play(s));
	return 1;
}

int w_stop(lua_State *L)
{
	// The argument count decides, not nil: stop() acts on the whole module, while stop(nil) goes
	// to the Source check, so a variable that is nil by mistake does not silence everything.
	// Pause, resume and rewind follow the same rule.
	if (lua_gettop(L) == 0)
		instance()->stop();
	else
		instance()->stop(luax_checksource(L, 1));
	return 0;
}

int w_pause(lua_State *L)
{
	if (lua_gettop(L) == 0)
		instance()->pause();
	else
		instance()->pause(luax_checksource(L, 1));
	return 0;
}

int w_resume(lua_State *L)
{
	if (lua_gettop(L) == 0)
		instance()->resume();
	else
		instance()->resume(luax_checksource(L, 1));
	return 0;
}

int w_rewind(lua_State *L)
{
	if (lua_gettop(L) == 0)
		instance()->rewind();
	else
		instance()->rewind(luax_checksource(L, 1));
	return 0;
}

int w_setVolume(lua_State *L)
{
	instance()->setVolume((float) luaL_checknumber(L, 1));
	return 0;
}

int w_getVolume(lua_State *L)
{
	lua_pushnumber(L, instance()->getVolume());
	return 1;
}

int w_setPosition(lua_State *L)
{
	float v[3];
	v[0] = (float) luaL_checknumber(L, 1);
	v[1] = (float) luaL_checknumber(L, 2);
	v[2] = (float) luaL_optnumber(L, 3, 0);
	instance()->setPosition(v);
	return 0;
}

int w_getPosition(lua_State *L)
{
	// The zeros are what Lua receives if the backend leaves the array untouched.
	float v[3] = { 0, 0, 0 };
	instance()->getPosition(v);
	for (float f : v)
		lua_pushnumber(L, f);
	return 3;
}

int w_setOrientation(lua_State *L)
{
	float v[6];
	for (int i = 0; i < 6; i++)
		v[i] = (float) luaL_checknumber(L, i + 1);
	instance()->setOrientation(v);
	return 0;
}

int w_getOrientation(lua_State *L)
{
	// Starts from OpenAL's default listener: facing along negative z, with y up.
	float v[6] = { 0, 0, -1, 0, 1, 0 };
	instance()->getOrientation(v);
	for (float f : v)
		lua_pushnumber(L, f);
	return 6;
}

int w_setVelocity(lua_State *L)
{
	float v[3];
	v[0] = (float) luaL_checknumber(L, 1);
	v[1] = (float) luaL_checknumber(L, 2);
	v[2] = (float) luaL_optnumber(L, 3, 0);
	instance()->setVelocity(v);
	return 0;
}

int w_getVelocity(lua_State *L)
{
	float v[3] = { 0, 0, 0 };
	instance()->getVelocity(v);
	for (float f : v)
		lua_pushnumber(L, f);
	return 3;
}

int w_setDopplerScale(lua_State *L)
{
	instance()->setDopplerScale((float) luaL_checknumber(L, 1));
	return 0;
}

int w_getDopplerScale(lua_State *L)
{
	lua_pushnumber(L, instance()->getDopplerScale());
	return 1;
}

int w_setDistanceModel(lua_State *L)
{
	const char *name = luaL_checkstring(L, 1);
	Audio::DistanceModel model;
	if (!Audio::getConstant(name, model))
		return luaL_error(L, "Invalid distance model: %s", name);
	instance()->setDistanceModel(model);
	return 0;
}

int w_getDistanceModel(lua_State *L)
{
	const char *name = nullptr;
	// A model without a name yields no return value rather than an error.
	if (!Audio::getConstant(instance()->getDistanceModel(), name))
		return 0;
	lua_pushstring(L, name);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "getSourceCount", w_getSourceCount },
	{ "newSource", w_newSource },
	{ "play", w_play },
	{ "stop", w_stop },
	{ "pause", w_pause },
	{ "resume", w_resume },
	{ "rewind", w_rewind },
	{ "setVolume", w_setVolume },
	{ "getVolume", w_getVolume },
	{ "setPosition", w_setPosition },
	{ "getPosition", w_getPosition },
	{ "setOrientation", w_setOrientation },
	{ "getOrientation", w_getOrientation },
	{ "setVelocity", w_setVelocity },
	{ "getVelocity", w_getVelocity },
	{ "setDopplerScale", w_setDopplerScale },
	{ "getDopplerScale", w_getDopplerScale },
	{ "setDistanceModel", w_setDistanceModel },
	{ "getDistanceModel", w_getDistanceModel },
	{ nullptr, nullptr }
};

static const lua_CFunction types[] = {
	luaopen_source,
	nullptr
};

// Falls back to the silent backend when no OpenAL device can be opened.
static Audio *createAudio()
{
	try
	{
		return new openal::Audio();
	}
	catch (const Exception &e)
	{
		printf("%s\n", e.what());
	}
	try
	{
		return new null::Audio();
	}
	catch (const Exception &e)
	{
		printf("%s\n", e.what());
	}
	// Reached only after both constructors threw an Exception; their messages have been printed by
	// then.
	throw Exception("Could not open any audio module.");
}

extern "C" int luaopen_voze_audio(lua_State *L)
{
	// createAudio is handed over as a function, so the helper decides when it runs.
	Audio *inst = luax_instancemodule<Audio>(L, Module::M_AUDIO, createAudio);
	return luax_register_module(L, { inst, "audio", MODULE_ID, functions, types });
}

} // audio
} // voze

// Renders the mix of a loopback output (VOZE_AUDIO_DEVICE=loopback) into
// `out`: `frames` stereo float frames at 44100 Hz. Returns 0 when the audio
// module is not rendering to a loopback device.
VOZE_EXPORT int voze_audio_render(float *out, int frames)
{
	// The host may call this before any script has loaded the audio module, hence the null check.
	// Zero frames is accepted and passed on.
	voze::audio::Audio *audio = voze::Module::getInstance<voze::audio::Audio>(voze::Module::M_AUDIO);
	if (audio == nullptr || out == nullptr || frames < 0)
		return 0;
	return audio->renderLoopback(out, frames) ? 1 : 0;
}
