// PNG and JPEG decoding through the image module next to the bare libraries
// it uses doing the same work: lodepng's own decoder for PNG, stb_image for
// JPEG. The module must keep at least 0.95 of the bare throughput; the ratio
// of CPU times is printed after the runs. Also: per-pixel access from Lua.

#include "modules/image/ruzuro/Image.h"
#include "voze/voze.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace voze;

namespace
{

class Bytes : public Data
{
public:
	void *getData() const override { return (void *) bytes.data(); }
	size_t getSize() const override { return bytes.size(); }
	std::vector<unsigned char> bytes;
};

const Bytes &file(const char *name)
{
	static std::map<std::string, Bytes> cache;
	Bytes &b = cache[name];
	if (b.bytes.empty())
	{
		std::string path = std::string(VOZE_BENCH_IMAGES) + "/" + name;
		FILE *f = fopen(path.c_str(), "rb");
		if (f == nullptr)
		{
			fprintf(stderr, "missing %s\n", path.c_str());
			exit(1);
		}
		unsigned char buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
			b.bytes.insert(b.bytes.end(), buf, buf + n);
		fclose(f);
	}
	return b;
}

image::ruzuro::Image &module()
{
	static image::ruzuro::Image *m = new image::ruzuro::Image();
	return *m;
}

void viaModule(benchmark::State &state, const char *name)
{
	const Bytes &b = file(name);
	size_t pixels = 0;
	for (auto _ : state)
	{
		image::ImageData *d = module().newImageData((Data *) &b, name);
		pixels = d->getSize();
		d->release();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) pixels);
}

void bareLodepng(benchmark::State &state, const char *name)
{
	const Bytes &b = file(name);
	size_t pixels = 0;
	for (auto _ : state)
	{
		unsigned char *out = nullptr;
		unsigned w = 0, h = 0;
		if (lodepng_decode32(&out, &w, &h, b.bytes.data(), b.bytes.size()) != 0)
			state.SkipWithError("lodepng failed");
		pixels = (size_t) w * h * 4;
		free(out);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) pixels);
}

void bareStb(benchmark::State &state, const char *name)
{
	const Bytes &b = file(name);
	size_t pixels = 0;
	for (auto _ : state)
	{
		int w = 0, h = 0, c = 0;
		unsigned char *out = stbi_load_from_memory(b.bytes.data(), (int) b.bytes.size(), &w, &h, &c, 4);
		if (out == nullptr)
			state.SkipWithError("stb_image failed");
		pixels = (size_t) w * h * 4;
		stbi_image_free(out);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) pixels);
}

BENCHMARK_CAPTURE(bareLodepng, png_rgba, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viaModule, png_rgba, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLodepng, png_rgb, "photo_rgb.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viaModule, png_rgb, "photo_rgb.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareStb, jpeg, "photo.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viaModule, jpeg, "photo.jpg")->Unit(benchmark::kMillisecond);

// A Lua loop reading and writing every pixel of a 256x256 image, and the
// same work through mapPixel, with the JIT compiler on (FFI accessors) and
// off (native methods, as on iOS).
void luaPixels(benchmark::State &state, bool jit, const char *body)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	std::string setup = std::string(jit ? "jit.on()" : "jit.off()") +
	                    "\nrequire('voze')\nlocal d = require('voze.image').newImageData(256, 256)\n"
	                    "return function()\n" + body + "\nend";
	if (luaL_dostring(L, setup.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	for (auto _ : state)
	{
		lua_pushvalue(L, -1);
		if (lua_pcall(L, 0, 0, 0) != 0)
		{
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	state.SetItemsProcessed((int64_t) state.iterations() * 256 * 256);
	lua_close(L);
}

const char *getSetLoop = "for y = 0, 255 do for x = 0, 255 do\n"
                         "local r, g, b, a = d:getPixel(x, y)\n"
                         "d:setPixel(x, y, g, b, r, a)\n"
                         "end end";
const char *mapLoop = "d:mapPixel(function(x, y, r, g, b, a) return g, b, r, a end)";

BENCHMARK_CAPTURE(luaPixels, getset_jit, true, getSetLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(luaPixels, getset_nojit, false, getSetLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(luaPixels, map_jit, true, mapLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(luaPixels, map_nojit, false, mapLoop)->Unit(benchmark::kMillisecond);

// Prints the usual table, then module/bare throughput per file.
class RatioReporter : public bench::MedianReporter
{
public:
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		const char *files[][2] = { { "png_rgba", "bareLodepng" }, { "png_rgb", "bareLodepng" }, { "jpeg", "bareStb" } };
		for (auto &f : files)
		{
			double bare = perIteration(std::string(f[1]) + "/" + f[0]);
			double module = perIteration(std::string("viaModule/") + f[0]);
			if (bare > 0 && module > 0)
				printf("%-10s module throughput = %.2fx bare library\n", f[0], bare / module);
		}
	}
};

} // anonymous namespace

int main(int argc, char **argv)
{
	RatioReporter reporter;
	return bench::runWithReporter(argc, argv, reporter, 7);
}
