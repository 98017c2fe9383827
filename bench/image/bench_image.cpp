// PNG and JPEG decoding through the image module next to the bare libraries
// doing the same work. PNG: the module decodes with lodepng and inflates with
// zlib, so the bare side is lodepng with zlib's inflate plugged in the same
// way (bareLodepngZlib); lodepng with its own inflater (bareLodepng) is kept
// to show what zlib gains. JPEG: stb_image on both sides, decoding the file
// from memory to RGBA8 and freeing the pixels; the module also makes the
// ImageData and checks the file before stb_image reads it (the walk of its
// segments that refuses JPEGs stb_image would mishandle, and the size
// bound). Its ratio comes from alternating rounds of both sides
// (bench/common/paired.h), as separate runs swing with the machine's load.
// The module must keep at least 0.95 of the bare throughput. Also: per-pixel
// access from Lua.

#include "modules/image/ruzuro/Image.h"
#include "voze/voze.h"
#include "../common/paired.h"
#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <stb_image.h>
#include <zlib.h>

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

size_t decodeWithModule(const char *name)
{
	const Bytes &b = file(name);
	image::ImageData *d = module().newImageData((Data *) &b, name);
	size_t pixels = d->getSize();
	d->release();
	return pixels;
}

size_t decodeWithStb(const char *name)
{
	const Bytes &b = file(name);
	int w = 0, h = 0, c = 0;
	unsigned char *out = stbi_load_from_memory(b.bytes.data(), (int) b.bytes.size(), &w, &h, &c, 4);
	stbi_image_free(out);
	return out == nullptr ? 0 : (size_t) w * h * 4;
}

void viaModule(benchmark::State &state, const char *name)
{
	size_t pixels = 0;
	for (auto _ : state)
		pixels = decodeWithModule(name);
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

// zlib's inflate as lodepng's zlib stage, as a plain program would plug it:
// the output grows by doubling from four times the input.
unsigned zlibInflate(unsigned char **out, size_t *outsize, const unsigned char *in, size_t insize,
                     const LodePNGDecompressSettings *)
{
	z_stream z {};
	if (inflateInit(&z) != Z_OK)
		return 83;
	size_t cap = insize * 4 + 1024, used = 0;
	unsigned char *buf = (unsigned char *) malloc(cap);
	z.next_in = (Bytef *) in;
	z.avail_in = (uInt) insize;
	int rc = Z_OK;
	while (rc == Z_OK)
	{
		if (used == cap)
		{
			cap *= 2;
			buf = (unsigned char *) realloc(buf, cap);
		}
		z.next_out = buf + used;
		z.avail_out = (uInt) (cap - used);
		rc = inflate(&z, Z_NO_FLUSH);
		used = cap - z.avail_out;
	}
	inflateEnd(&z);
	if (rc != Z_STREAM_END)
	{
		free(buf);
		return 95;
	}
	free(*out);
	*out = buf;
	*outsize = used;
	return 0;
}

void bareLodepngZlib(benchmark::State &state, const char *name)
{
	const Bytes &b = file(name);
	size_t pixels = 0;
	for (auto _ : state)
	{
		LodePNGState png;
		lodepng_state_init(&png);
		png.decoder.zlibsettings.custom_zlib = zlibInflate;
		png.info_raw.colortype = LCT_RGBA;
		png.info_raw.bitdepth = 8;
		unsigned char *out = nullptr;
		unsigned w = 0, h = 0;
		if (lodepng_decode(&out, &w, &h, &png, b.bytes.data(), b.bytes.size()) != 0)
			state.SkipWithError("lodepng failed");
		pixels = (size_t) w * h * 4;
		free(out);
		lodepng_state_cleanup(&png);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) pixels);
}

void bareStb(benchmark::State &state, const char *name)
{
	size_t pixels = 0;
	for (auto _ : state)
		if ((pixels = decodeWithStb(name)) == 0)
			state.SkipWithError("stb_image failed");
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) pixels);
}

BENCHMARK_CAPTURE(bareLodepng, png_rgba, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLodepngZlib, png_rgba, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viaModule, png_rgba, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLodepng, png_rgb, "photo_rgb.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLodepngZlib, png_rgb, "photo_rgb.png")->Unit(benchmark::kMillisecond);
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

} // anonymous namespace

int main(int argc, char **argv)
{
	bench::MedianReporter r;
	bench::runWithReporter(argc, argv, r, 7);
	for (const char *f : { "png_rgba", "png_rgb" })
	{
		std::string name = f;
		r.throughput("PNG decode " + name + ", module vs bare lodepng+zlib", "viaModule/" + name,
		             "bareLodepngZlib/" + name, "at least 0.95x");
		r.throughput("PNG decode " + name + ", bare lodepng+zlib vs lodepng's inflater", "bareLodepngZlib/" + name,
		             "bareLodepng/" + name, "report only");
	}
	if (r.perIteration("viaModule/jpeg") > 0)
		bench::printPaired("JPEG decode, module vs bare stb_image",
		                   bench::pairedThroughput([] { decodeWithModule("photo.jpg"); },
		                                           [] { decodeWithStb("photo.jpg"); }, 15, 0.1),
		                   "at least 0.95x");
	return 0;
}
