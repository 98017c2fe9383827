// Theora decoding through voze.video next to a bare libtheora loop, and the
// time a playing video blocks the main thread per frame.
//
// The videos (640x360 and 1280x720, 30 fps, 60 frames, no sound, half of
// each picture noise) are made by tests/video/make_video_fixtures.py on the
// first run, into the build's bench/videos. Both decode sides read the same bytes
// from memory:
// - Engine: a theora::VideoStream over the file, driven as its worker drives
//   it: one pass per frame, advancing the stream's own clock by one frame
//   time, which decodes the frame and copies its picture planes into the
//   back frame the main thread takes; swapBuffers hands each over.
// - Bare: libogg fed 8192-byte reads (as the engine reads), the headers,
//   then th_decode_packetin and th_decode_ycbcr_out for every frame, whose
//   picture it copies into packed planes as the engine does into its back
//   frame (and any player must before a GLES 2 upload).
// One iteration decodes the whole file, headers included. Goal: at least
// 0.95x the bare frames per second, from alternating rounds of both sides
// (bench/common/paired.h): separate runs swing with the machine's load.
//
// Main-thread block: the 1280x720 video played by voze.graphics.newVideo in a
// window (Mesa's software renderer; the decoder runs on the video worker
// thread) and drawn every 1/60 s for 3 s; a draw that finds a new frame
// takes it and uploads its three planes. The median time such a draw takes
// (wall clock, and the main thread's CPU) is printed against the goal of
// under 1 ms, as a fraction of that budget. No bare side: the goal is
// absolute.

#include "modules/video/theora/VideoStream.h"
#include "voze/voze.h"

#include "../../tests/video/MemoryFile.h"
#include "../common/paired.h"
#include "../common/ratio_main.h"
#include "../common/voze_state.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <time.h>
#include <string>
#include <vector>

using namespace voze;

namespace
{

const double FPS = 30.0;

std::string fixture(const char *name)
{
	return std::string(VOZE_BENCH_VIDEOS) + "/" + name;
}

// Makes the videos that are not there yet (about half a minute).
void makeVideos()
{
	const char *sizes[][4] = { { "640", "360", "60", "v360.ogv" }, { "1280", "720", "60", "v720.ogv" } };
	for (const auto &v : sizes)
	{
		if (std::ifstream(fixture(v[3])).good())
			continue;
		printf("making %s with %s\n", v[3], VOZE_VIDEO_SCRIPT);
		fflush(stdout);
		std::string command = std::string("python3 '") + VOZE_VIDEO_SCRIPT + "' '" + VOZE_BENCH_VIDEOS + "' " + v[0] + " " +
		                      v[1] + " " + v[2] + " " + v[3];
		if (system(command.c_str()) != 0)
			fprintf(stderr, "could not make %s\n", v[3]);
	}
}

const std::vector<unsigned char> &videoBytes(const char *name)
{
	static std::map<std::string, std::vector<unsigned char>> cache;
	auto it = cache.find(name);
	if (it != cache.end())
		return it->second;
	std::ifstream in(fixture(name), std::ios::binary);
	std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	return cache[name] = std::move(bytes);
}

// Engine ---------------------------------------------------------------------------

// One whole decode of the file; the frames decoded.
int64_t decodeWithEngine(const char *name)
{
	const std::vector<unsigned char> &bytes = videoBytes(name);
	static std::map<std::string, StrongRef<MemoryFile>> files;
	StrongRef<MemoryFile> &file = files[name];
	if (!file)
		file.set(new MemoryFile(bytes, name), StrongRef<MemoryFile>::ACQUIRE);
	file->open(filesystem::File::MODE_READ);
	file->seek(0);
	StrongRef<video::theora::VideoStream> stream(new video::theora::VideoStream(file), StrongRef<video::theora::VideoStream>::ACQUIRE);
	stream->play();
	// A hair over one frame time per pass, so rounding never makes a pass
	// fall short of the next frame.
	double dt = 1.0001 / FPS;
	int idle = 0;
	int64_t frames = 0;
	for (uint64_t pass = 1; idle < 2; pass++)
	{
		stream->threadedFillBackBuffer(dt, pass);
		if (stream->swapBuffers())
		{
			frames++;
			idle = 0;
		}
		else
			idle++;
	}
	return frames;
}

// Frames decoded a second by one side, `decode` being that side's whole
// decode of the named video.
void timeDecode(benchmark::State &state, const char *name, int64_t (*decode)(const char *))
{
	if (videoBytes(name).empty())
	{
		state.SkipWithError("no video fixture");
		return;
	}
	int64_t frames = 0;
	for (auto _ : state)
		frames += decode(name);
	state.SetItemsProcessed(frames);
}

void Engine_Decode(benchmark::State &state, const char *name)
{
	timeDecode(state, name, decodeWithEngine);
}

// Bare libtheora -------------------------------------------------------------------

struct BareReader
{
	const std::vector<unsigned char> &bytes;
	size_t pos = 0;
	ogg_sync_state sync;
	ogg_stream_state stream;
	ogg_page page;
	bool streamInited = false;

	explicit BareReader(const std::vector<unsigned char> &b) : bytes(b) { ogg_sync_init(&sync); }
	~BareReader()
	{
		if (streamInited)
			ogg_stream_clear(&stream);
		ogg_sync_clear(&sync);
	}

	bool nextPage()
	{
		while (ogg_sync_pageout(&sync, &page) != 1)
		{
			size_t n = std::min<size_t>(8192, bytes.size() - pos);
			if (n == 0)
				return false;
			char *buffer = ogg_sync_buffer(&sync, 8192);
			memcpy(buffer, bytes.data() + pos, n);
			pos += n;
			ogg_sync_wrote(&sync, (long) n);
		}
		return true;
	}

	// The next packet of the first logical stream; false at the end.
	bool nextPacket(ogg_packet &packet)
	{
		while (!streamInited || ogg_stream_packetout(&stream, &packet) != 1)
		{
			if (!nextPage())
				return false;
			if (!streamInited)
			{
				ogg_stream_init(&stream, ogg_page_serialno(&page));
				streamInited = true;
			}
			ogg_stream_pagein(&stream, &page);
		}
		return true;
	}
};

// The picture (not the coded frame with its borders) of each decoded frame
// copied row by row into packed planes, as a player must before uploading
// them (GLES 2 has no row length for uploads) or handing them to another
// thread; the engine copies into its back frame the same way.
struct PackedFrame
{
	std::vector<unsigned char> y, cb, cr;

	void copy(const th_info &info, th_ycbcr_buffer planes)
	{
		int w = (int) info.pic_width, h = (int) info.pic_height;
		int cw = (w + 1) / 2, ch = (h + 1) / 2; // 4:2:0, as the fixtures are
		int x = (int) info.pic_x, yoff = (int) info.pic_y;
		y.resize((size_t) w * h);
		cb.resize((size_t) cw * ch);
		cr.resize((size_t) cw * ch);
		for (int row = 0; row < h; row++)
			memcpy(&y[(size_t) row * w], planes[0].data + (ptrdiff_t) planes[0].stride * (row + yoff) + x, w);
		for (int row = 0; row < ch; row++)
		{
			memcpy(&cb[(size_t) row * cw], planes[1].data + (ptrdiff_t) planes[1].stride * (row + yoff / 2) + x / 2, cw);
			memcpy(&cr[(size_t) row * cw], planes[2].data + (ptrdiff_t) planes[2].stride * (row + yoff / 2) + x / 2, cw);
		}
	}
};

int64_t decodeBare(const char *name)
{
	const std::vector<unsigned char> &bytes = videoBytes(name);
	int64_t frames = 0;
	BareReader reader(bytes);
	th_info info;
	th_comment comment;
	th_setup_info *setup = nullptr;
	th_info_init(&info);
	th_comment_init(&comment);
	ogg_packet packet;
	bool havePacket = false;
	while ((havePacket = reader.nextPacket(packet)))
		if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0)
			break;
	th_dec_ctx *decoder = th_decode_alloc(&info, setup);
	th_setup_free(setup);
	PackedFrame frame;
	while (havePacket)
	{
		if (th_decode_packetin(decoder, &packet, nullptr) == 0)
		{
			th_ycbcr_buffer planes;
			th_decode_ycbcr_out(decoder, planes);
			frame.copy(info, planes);
			benchmark::DoNotOptimize(frame.y.data());
			frames++;
		}
		havePacket = reader.nextPacket(packet);
	}
	th_decode_free(decoder);
	th_comment_clear(&comment);
	th_info_clear(&info);
	return frames;
}

void Bare_Decode(benchmark::State &state, const char *name)
{
	timeDecode(state, name, decodeBare);
}

BENCHMARK_CAPTURE(Engine_Decode, 640x360, "v360.ogv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare_Decode, 640x360, "v360.ogv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine_Decode, 1280x720, "v720.ogv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare_Decode, 1280x720, "v720.ogv")->Unit(benchmark::kMillisecond);

// Main-thread block ---------------------------------------------------------------

const char *playScript = R"(
local dir, name, seconds, cputime = ...
local w = require("voze.window")
assert(w.setMode(64, 64))
local g = require("voze.graphics")
local fs = require("voze.filesystem")
local timer = require("voze.timer")
require("voze.video")
require("voze.image")
fs.init("bench_video")
fs.setSource(dir)
local v = g.newVideo(name, false)
v:play()
-- Only draws that took a new picture count: the others upload nothing.
-- Pictures are told apart by their grey top half.
local wall, cpu = {}, {}
local last
local start = timer.getTime()
while timer.getTime() - start < seconds do
  g.clear(0, 0, 0, 255)
  local t0, c0 = timer.getTime(), cputime()
  g.draw(v, 0, 0, 0, 64 / 1280)
  local c1, t1 = cputime(), timer.getTime()
  local grey = g.newScreenshot():getPixel(5, 5)
  if last and grey ~= last then
    wall[#wall + 1] = t1 - t0
    cpu[#cpu + 1] = c1 - c0
  end
  last = grey
  g.present()
  timer.sleep(1 / 60)
end
table.sort(wall)
table.sort(cpu)
local function median(t) return t[math.floor(#t / 2) + 1] end
return median(wall), median(cpu), #wall
)";

int l_threadCpuTime(lua_State *L)
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	lua_pushnumber(L, (double) ts.tv_sec + ts.tv_nsec / 1e9);
	return 1;
}

void mainThreadBlock()
{
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	lua_State *L = bench::newVozeState();
	if (L == nullptr)
		return;
	if (luaL_loadstring(L, playScript) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	lua_pushstring(L, VOZE_BENCH_VIDEOS);
	lua_pushstring(L, "v720.ogv");
	lua_pushnumber(L, 3.0);
	lua_pushcfunction(L, l_threadCpuTime);
	if (lua_pcall(L, 4, 3, 0) != 0)
	{
		fprintf(stderr, "main-thread block: %s\n", lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	double wall = lua_tonumber(L, -3), cpu = lua_tonumber(L, -2);
	int draws = (int) lua_tointeger(L, -1);
	if (draws == 0)
		fprintf(stderr, "main-thread block: no new picture was drawn\n");
	else
	{
		printf("video 1280x720 drawn every 1/60 s: %d draws took a new picture; each blocked the main thread %.3f ms "
		       "(median wall clock; %.3f ms of its CPU)\n",
		       draws, wall * 1e3, cpu * 1e3);
		bench::printRatio("video 1280x720 main-thread block per new frame (median wall ms / 1 ms)", wall * 1e3, "under 1x");
	}
	lua_close(L);
}

class RatioReporter : public bench::MedianReporter
{
public:
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		const char *sizes[][2] = { { "640x360", "v360.ogv" }, { "1280x720", "v720.ogv" } };
		for (const auto &size : sizes)
		{
			if (perIteration(std::string("Engine_Decode/") + size[0]) <= 0)
				continue;
			const char *name = size[1];
			bench::printPaired(std::string("Theora decode fps ") + size[0] + ", voze.video vs bare libtheora",
			                   bench::pairedThroughput([name] { decodeWithEngine(name); }, [name] { decodeBare(name); }, 9, 0.3),
			                   "at least 0.95x");
		}
	}
};

} // anonymous namespace

int main(int argc, char **argv)
{
	makeVideos();
	RatioReporter reporter;
	bench::runWithReporter(argc, argv, reporter);
	mainThreadBlock();
	return 0;
}
