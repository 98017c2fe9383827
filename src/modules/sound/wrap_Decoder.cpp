/*
 * Exposes decoders to Lua as the Decoder type, whose methods check their first argument and push
 * one property of it. Decoding and seeking are not among the registered methods.
 */
#include "modules/sound/wrap_Decoder.h"

namespace voze
{
namespace sound
{

Decoder *luax_checkdecoder(lua_State *L, int idx)
{
	return luax_checktype<Decoder>(L, idx, SOUND_DECODER_ID);
}

int w_Decoder_getChannels(lua_State *L)
{
	lua_pushinteger(L, luax_checkdecoder(L, 1)->getChannels());
	return 1;
}

int w_Decoder_getBitDepth(lua_State *L)
{
	lua_pushinteger(L, luax_checkdecoder(L, 1)->getBitDepth());
	return 1;
}

int w_Decoder_getSampleRate(lua_State *L)
{
	lua_pushinteger(L, luax_checkdecoder(L, 1)->getSampleRate());
	return 1;
}

int w_Decoder_getDuration(lua_State *L)
{
	Decoder *d = luax_checkdecoder(L, 1);
	// Goes through locked, unlike the other getters, since getDuration can change the decoder:
	// VorbisDecoder computes and stores the value on the first call.
	lua_pushnumber(L, d->locked([&] { return d->getDuration(); }));
	return 1;
}

static const luaL_Reg w_Decoder_functions[] = {
	{ "getChannels", w_Decoder_getChannels },
	{ "getBitDepth", w_Decoder_getBitDepth },
	{ "getSampleRate", w_Decoder_getSampleRate },
	{ "getDuration", w_Decoder_getDuration },
	{ nullptr, nullptr }
};

extern "C" int luaopen_decoder(lua_State *L)
{
	return luax_register_type(L, SOUND_DECODER_ID, "Decoder", w_Decoder_functions, nullptr);
}

} // sound
} // voze
