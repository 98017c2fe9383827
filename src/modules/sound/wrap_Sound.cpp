/*
 * Provides the Lua sound module, with newDecoder and newSoundData as its functions. Both turn a
 * file argument into file data and then into a decoder chosen by extension; newSoundData can also
 * start from a sample count or an existing decoder. The factory calls go through the registered
 * module instance, so luaopen_voze_sound must have run first.
 */
#include "modules/sound/rezidur/Sound.h"
#include "modules/sound/wrap_Decoder.h"
#include "modules/sound/wrap_SoundData.h"
#include "common/Exception.h"

#include <climits>
#include <cstdint>
#include <cmath>

#include "voze_modules_config.h"
#ifdef VOZE_HAS_MODULE_FILESYSTEM
#include "modules/filesystem/wrap_Filesystem.h"
#endif

namespace voze
{
namespace sound
{

#define instance() (Module::getInstance<Sound>(Module::M_SOUND))

// An optional integer argument; values beyond int range saturate instead of
// converting with undefined results.
static int optInt(lua_State *L, int idx, int def)
{
	double d = luaL_optnumber(L, idx, def);
	// Only NaN differs from itself; it becomes 0, since it would slip past both range checks
	// below.
	if (!(d == d))
		return 0;
	if (d >= (double) INT_MAX)
		return INT_MAX;
	if (d <= (double) INT_MIN)
		return INT_MIN;
	// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
	return (int) d;
}

// A decoder for the file name, File or FileData at idx.
static Decoder *newDecoderFrom(lua_State *L, int idx, int bufferSize)
{
#ifdef VOZE_HAS_MODULE_FILESYSTEM
	filesystem::FileData *data = filesystem::luax_getfiledata(L, idx);
	std::string ext = data->getExtension();
	Decoder *decoder = nullptr;
	luax_catchexcept(L,
		[&]() { decoder = instance()->newDecoder(data, ext, bufferSize); },
		[&](bool) { data->release(); });
	// A null decoder means that no decoder accepts the extension; bytes that an accepting decoder
	// cannot open raise an exception instead.
	if (decoder == nullptr)
		luaL_error(L, "Extension \"%s\" not supported.", ext.c_str());
	return decoder;
#else
	luax_typerror(L, idx, "FileData");
	__builtin_unreachable(); // luax_typerror raises a Lua error
#endif
}

int w_newDecoder(lua_State *L)
{
	int bufferSize = optInt(L, 2, Sound::DEFAULT_BUFFER_SIZE);
	Decoder *decoder = newDecoderFrom(L, 1, bufferSize);
	luax_pushtype(L, SOUND_DECODER_ID, decoder);
	// Gives up the reference held here once the object has been pushed to Lua.
	decoder->release();
	return 1;
}

int w_newSoundData(lua_State *L)
{
	SoundData *sd = nullptr;

	// lua_isnumber also accepts strings that convert to numbers, so "4096" is taken as a sample
	// count and not as a file name.
	if (lua_isnumber(L, 1))
	{
		int samples = optInt(L, 1, 0);
		int rate = optInt(L, 2, 44100);
		int bits = optInt(L, 3, 16);
		int channels = optInt(L, 4, 2);
		luax_catchexcept(L, [&]() {
			// A count beyond int is refused with the count the game asked
			// for, not with a saturated one.
			double asked = lua_tonumber(L, 1);
			// 9.2e18 lies just below 2^63, about 9.223e18, so the cast to int64_t is only made for
			// values that fit.
			if (asked > (double) INT_MAX)
				SoundData::checkedSize(asked >= 9.2e18 ? INT64_MAX : (int64_t) asked, channels, bits);
			sd = instance()->newSoundData(samples, rate, bits, channels);
		});
	}
	else if (luax_istype(L, 1, SOUND_DECODER_ID))
	{
		// This decoder belongs to the Lua argument and is not released here, unlike the temporary
		// one created in the branch below.
		Decoder *decoder = luax_checkdecoder(L, 1);
		luax_catchexcept(L, [&]() { sd = instance()->newSoundData(decoder); });
	}
	else
	{
		Decoder *decoder = newDecoderFrom(L, 1, Sound::DEFAULT_BUFFER_SIZE);
		luax_catchexcept(L,
			[&]() { sd = instance()->newSoundData(decoder); },
			[&](bool) { decoder->release(); });
	}

	luax_pushtype(L, SOUND_SOUND_DATA_ID, sd);
	sd->release();
	return 1;
}

static const luaL_Reg functions[] = {
	{ "newDecoder", w_newDecoder },
	{ "newSoundData", w_newSoundData },
	{ nullptr, nullptr }
};

static const lua_CFunction types[] = {
	luaopen_sounddata,
	luaopen_decoder,
	nullptr
};

extern "C" int luaopen_voze_sound(lua_State *L)
{
	Sound *inst = luax_instancemodule<Sound>(L, Module::M_SOUND, [] { return new rezidur::Sound(); });
	return luax_register_module(L, { inst, "sound", MODULE_SOUND_ID, functions, types });
}

} // sound
} // voze
