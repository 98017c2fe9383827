/*
 * Gives Lua the video module. Opening it sets up the Theora backend and registers one function,
 * which turns a file argument into a stream object, together with the stream's own type.
 */
#include "common/runtime.h"
#include "modules/filesystem/wrap_Filesystem.h"
#include "modules/video/theora/Video.h"
#include "modules/video/wrap_VideoStream.h"

namespace voze
{
namespace video
{

#define instance() (Module::getInstance<Video>(Module::M_VIDEO))

int w_newVideoStream(lua_State *L)
{
	filesystem::File *file = filesystem::luax_getfile(L, 1);
	VideoStream *stream = nullptr;
	// The cleanup callback ignores its flag, so it releases the file reference whatever the flag
	// says.
	luax_catchexcept(L, [&]() { stream = instance()->newVideoStream(file); }, [&](bool) { file->release(); });
	luax_pushtype(L, VIDEO_VIDEO_STREAM_ID, stream);
	// The wrapper's own reference is dropped only after the push, while the pointer is still
	// needed.
	stream->release();
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "newVideoStream", w_newVideoStream },
	{ nullptr, nullptr }
};

const lua_CFunction types[] = {
	luaopen_videostream,
	nullptr
};

} // anonymous namespace

extern "C" int luaopen_voze_video(lua_State *L)
{
	Video *inst = luax_instancemodule<Video>(L, Module::M_VIDEO, [] { return new theora::Video(); });
	return luax_register_module(L, { inst, "video", MODULE_ID, functions, types });
}

} // video
} // voze
