/*
 * Binds video streams to Lua. Each wrapper checks that argument 1 is a stream, then forwards to
 * the matching method; most are one call deep. The exception is setSync, which chooses what drives
 * the stream's timing and has to balance the references of the sync objects it passes around.
 */
#include "modules/video/wrap_VideoStream.h"

#include "modules/audio/wrap_Source.h"

namespace voze
{
namespace video
{

VideoStream *luax_checkvideostream(lua_State *L, int idx)
{
	return luax_checktype<VideoStream>(L, idx, VIDEO_VIDEO_STREAM_ID);
}

// Argument 2 picks the time source: an audio source, another stream, or nothing. In each branch
// the local reference is released after setSync has received the object. Any other type raises a
// Lua error before the stream is changed.
int w_VideoStream_setSync(lua_State *L)
{
	VideoStream *stream = luax_checkvideostream(L, 1);

	if (luax_istype(L, 2, AUDIO_SOURCE_ID))
	{
		audio::Source *source = luax_totype<audio::Source>(L, 2, AUDIO_SOURCE_ID);
		VideoStream::FrameSync *sync = new VideoStream::SourceSync(source);
		stream->setSync(sync);
		sync->release();
	}
	else if (luax_istype(L, 2, VIDEO_VIDEO_STREAM_ID))
	{
		VideoStream *other = luax_totype<VideoStream>(L, 2, VIDEO_VIDEO_STREAM_ID);
		// The other stream's own sync object is handed over, not a copy of it.
		VideoStream::FrameSync *sync = other->getSync();
		stream->setSync(sync);
		sync->release();
	}
	else if (lua_isnoneornil(L, 2))
	{
		VideoStream::FrameSync *old = stream->getSync();
		VideoStream::FrameSync *sync = new VideoStream::DeltaSync();
		// The new sync takes over the old one's state before replacing it, so the old one may be
		// released only after this copy.
		sync->copyState(old);
		old->release();
		stream->setSync(sync);
		sync->release();
	}
	else
		return luax_typerror(L, 2, "Source or VideoStream or nil");

	return 0;
}

int w_VideoStream_getFilename(lua_State *L)
{
	luax_pushstring(L, luax_checkvideostream(L, 1)->getFilename());
	return 1;
}

int w_VideoStream_play(lua_State *L)
{
	luax_checkvideostream(L, 1)->play();
	return 0;
}

int w_VideoStream_pause(lua_State *L)
{
	luax_checkvideostream(L, 1)->pause();
	return 0;
}

int w_VideoStream_seek(lua_State *L)
{
	VideoStream *stream = luax_checkvideostream(L, 1);
	double offset = luaL_checknumber(L, 2);
	// A NaN or negative position means the start.
	stream->seek(offset > 0.0 ? offset : 0.0);
	return 0;
}

int w_VideoStream_rewind(lua_State *L)
{
	// Only the position changes here; neither play nor pause is called.
	luax_checkvideostream(L, 1)->seek(0);
	return 0;
}

int w_VideoStream_tell(lua_State *L)
{
	lua_pushnumber(L, luax_checkvideostream(L, 1)->tell());
	return 1;
}

int w_VideoStream_isPlaying(lua_State *L)
{
	luax_pushboolean(L, luax_checkvideostream(L, 1)->isPlaying());
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "setSync", w_VideoStream_setSync },
	{ "getFilename", w_VideoStream_getFilename },
	{ "play", w_VideoStream_play },
	{ "pause", w_VideoStream_pause },
	{ "seek", w_VideoStream_seek },
	{ "rewind", w_VideoStream_rewind },
	{ "tell", w_VideoStream_tell },
	{ "isPlaying", w_VideoStream_isPlaying },
	{ nullptr, nullptr }
};

} // anonymous namespace

extern "C" int luaopen_videostream(lua_State *L)
{
	return luax_register_type(L, VIDEO_VIDEO_STREAM_ID, "VideoStream", functions, nullptr);
}

} // video
} // voze
