// What the released-object check costs the FFI fast paths of ImageData and
// SoundData (JIT on), figures before and after: "checked" runs the engine as
// built; "unchecked" runs the engine's own fast-path chunk again with its
// released-proxy tests taken out (the code as it was before the check), with
// lock functions that do what the engine's do. Both run the same Lua loop:
// every pixel of a 256x256 image read and written back, every sample of a
// 65536-sample SoundData read and written back.

#include "common/runtime.h"
#include "modules/image/ImageData.h"
#include "voze/voze.h"
#include "ratio_main.h"

#include <regex>
#include <string>

extern const unsigned char voze_imagedata_lua[];
extern const size_t voze_imagedata_lua_size;
extern const unsigned char voze_sounddata_lua[];
extern const size_t voze_sounddata_lua_size;

using namespace voze;

namespace
{

// The engine's lock functions for the image chunk (wrap_ImageData.cpp).
void *lockImage(void *p)
{
	Proxy *proxy = (Proxy *) p;
	if (proxy == nullptr || proxy->object == nullptr || (unsigned) proxy->type >= TYPE_MAX_ENUM ||
	    !typeFlags[proxy->type][IMAGE_IMAGE_DATA_ID])
		return nullptr;
	image::ImageData *d = static_cast<image::ImageData *>((Object *) proxy->object);
	d->retain();
	d->getMutex().lock();
	return d;
}

void unlockImage(void *locked)
{
	if (image::ImageData *d = (image::ImageData *) locked)
	{
		d->getMutex().unlock();
		d->release();
	}
}

struct LockFunctions
{
	void *(*lock)(void *);
	void (*unlock)(void *);
};
const LockFunctions lockFunctions = { lockImage, unlockImage };

// The chunk without its released-proxy tests, or "" when none was found
// (the chunk changed and this benchmark must follow).
std::string withoutCheck(const unsigned char *text, size_t size)
{
	std::string chunk((const char *) text, size);
	std::regex check("if [A-Za-z_.]*proxy\\.object == nil then");
	std::string out = std::regex_replace(chunk, check, "if false then");
	return out == chunk ? std::string() : out;
}

// A state with the image and sound modules, the JIT on, and the loop as a
// function on the stack; false (and the benchmark skipped) on failure.
bool setUp(benchmark::State &state, lua_State *L, bool unchecked, const std::string &setup, const char *loop)
{
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	std::string code = "jit.on()\nrequire('voze')\nrequire('voze.image')\nrequire('voze.sound')\n";
	if (luaL_dostring(L, code.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		return false;
	}
	if (unchecked)
	{
		std::string image = withoutCheck(voze_imagedata_lua, voze_imagedata_lua_size);
		std::string sound = withoutCheck(voze_sounddata_lua, voze_sounddata_lua_size);
		if (image.empty() || sound.empty())
		{
			state.SkipWithError("the fast-path chunks no longer have the check this benchmark removes");
			return false;
		}
		luax_gettypemetatable(L, IMAGE_IMAGE_DATA_ID);
		luaL_loadbuffer(L, image.data(), image.size(), "ImageData.lua");
		lua_pushvalue(L, -2);
		lua_pushlightuserdata(L, (void *) &lockFunctions);
		lua_call(L, 2, 0);
		lua_pop(L, 1);
		luaL_loadbuffer(L, sound.data(), sound.size(), "SoundData.lua");
		luax_gettypemetatable(L, SOUND_SOUND_DATA_ID);
		lua_call(L, 1, 0);
	}
	std::string fn = setup + "\nreturn function()\n" + loop + "\nend";
	if (luaL_dostring(L, fn.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		return false;
	}
	return true;
}

const char *imageSetup = "local d = voze.image.newImageData(256, 256)";
const char *pixelLoop = "for y = 0, 255 do for x = 0, 255 do\n"
                        "local r, g, b, a = d:getPixel(x, y)\n"
                        "d:setPixel(x, y, g, b, r, a)\n"
                        "end end";
const char *soundSetup = "local s = voze.sound.newSoundData(65536, 44100, 16, 1)";
const char *sampleLoop = "for i = 0, 65535 do s:setSample(i, -s:getSample(i)) end";

void runLoop(benchmark::State &state, bool unchecked, const char *setup, const char *loop)
{
	lua_State *L = luaL_newstate();
	if (setUp(state, L, unchecked, setup, loop))
	{
		for (auto _ : state)
		{
			lua_pushvalue(L, -1);
			if (lua_pcall(L, 0, 0, 0) != 0)
			{
				state.SkipWithError(lua_tostring(L, -1));
				break;
			}
		}
	}
	lua_close(L);
}

void pixels(benchmark::State &state, bool unchecked)
{
	runLoop(state, unchecked, imageSetup, pixelLoop);
}

void samples(benchmark::State &state, bool unchecked)
{
	runLoop(state, unchecked, soundSetup, sampleLoop);
}

BENCHMARK_CAPTURE(pixels, checked, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixels, unchecked, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(samples, checked, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(samples, unchecked, true)->Unit(benchmark::kMicrosecond);

} // anonymous namespace

int main(int argc, char **argv)
{
	bench::MedianReporter r;
	bench::runWithReporter(argc, argv, r, 7);
	r.cost("ImageData getPixel+setPixel (FFI), released check vs none", "pixels/checked", "pixels/unchecked",
	       "at most 1.10x");
	r.cost("SoundData getSample+setSample (FFI), released check vs none", "samples/checked", "samples/unchecked",
	       "at most 1.10x");
	return 0;
}
