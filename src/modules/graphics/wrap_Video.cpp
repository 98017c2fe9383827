/*
 * Lets Lua scripts read a video's stream, source, size and filter, and set its source and filter.
 * Each wrapper first checks that argument 1 is a Video, then forwards to that object and returns
 * the number of values it pushed. luaopen_video registers these functions before running the
 * embedded Lua chunk, which receives the type's metatable and adds the rest.
 */
#include "modules/graphics/opengl/Video.h"
#include "modules/audio/wrap_Source.h"
#include "modules/graphics/wrap_Graphics.h"

// The Lua half of Video (setSource and the playback methods), embedded.
extern const unsigned char voze_graphics_video_lua[];
extern const size_t voze_graphics_video_lua_size;

namespace voze
{
namespace graphics
{

using opengl::Video;

Video *luax_checkvideo(lua_State *L, int idx)
{
	return luax_checktype<Video>(L, idx, GRAPHICS_VIDEO_ID);
}

int w_Video_getStream(lua_State *L)
{
	luax_pushtype(L, VIDEO_VIDEO_STREAM_ID, luax_checkvideo(L, 1)->getStream());
	return 1;
}

int w_Video_getSource(lua_State *L)
{
	audio::Source *source = luax_checkvideo(L, 1)->getSource();
	// A video may have no source; Lua then gets nil, not a wrapped null pointer.
	if (source != nullptr)
		luax_pushtype(L, AUDIO_SOURCE_ID, source);
	else
		lua_pushnil(L);
	return 1;
}

int w_Video__setSource(lua_State *L)
{
	Video *video = luax_checkvideo(L, 1);
	// A missing argument counts as nil and clears the source; anything else must pass the Source
	// type check.
	if (lua_isnoneornil(L, 2))
		video->setSource(nullptr);
	else
		video->setSource(luax_checktype<audio::Source>(L, 2, AUDIO_SOURCE_ID));
	return 0;
}

int w_Video_getWidth(lua_State *L)
{
	lua_pushnumber(L, luax_checkvideo(L, 1)->getWidth());
	return 1;
}

int w_Video_getHeight(lua_State *L)
{
	lua_pushnumber(L, luax_checkvideo(L, 1)->getHeight());
	return 1;
}

int w_Video_getDimensions(lua_State *L)
{
	Video *video = luax_checkvideo(L, 1);
	lua_pushnumber(L, video->getWidth());
	lua_pushnumber(L, video->getHeight());
	return 2;
}

int w_Video_setFilter(lua_State *L)
{
	Video *video = luax_checkvideo(L, 1);
	// Starting from the current filter means that whatever luax_checkfilter leaves unchanged is
	// set back as it was.
	Texture::Filter f = video->getFilter();
	luax_checkfilter(L, 2, f);
	luax_catchexcept(L, [&]() { video->setFilter(f); });
	return 0;
}

int w_Video_getFilter(lua_State *L)
{
	return luax_pushfilter(L, luax_checkvideo(L, 1)->getFilter());
}

namespace
{

const luaL_Reg functions[] = {
	{ "getStream", w_Video_getStream },
	{ "getSource", w_Video_getSource },
	{ "_setSource", w_Video__setSource },
	{ "getWidth", w_Video_getWidth },
	{ "getHeight", w_Video_getHeight },
	{ "getDimensions", w_Video_getDimensions },
	{ "setFilter", w_Video_setFilter },
	{ "getFilter", w_Video_getFilter },
	{ nullptr, nullptr }
};

} // anonymous namespace

int luaopen_video(lua_State *L)
{
	luax_register_type(L, GRAPHICS_VIDEO_ID, "Video", functions, nullptr);

	// The chunk completes the type with setSource and the playback methods.
	luax_gettypemetatable(L, GRAPHICS_VIDEO_ID);
	if (lua_istable(L, -1))
	{
		if (luaL_loadbuffer(L, (const char *) voze_graphics_video_lua, voze_graphics_video_lua_size, "Video.lua") != 0)
			return lua_error(L);
		// The chunk lies on top of the metatable, so index -2 copies the metatable as its one
		// argument. The call consumes chunk and copy, leaving the original for the pop below.
		lua_pushvalue(L, -2);
		lua_call(L, 1, 0);
	}
	lua_pop(L, 1);
	return 0;
}

} // graphics
} // voze
