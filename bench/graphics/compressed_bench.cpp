// Compressed textures: voze.graphics.newImage on a DDS file next to a bare
// read of the same file and one glCompressedTexImage2D per level, in the same
// context (Mesa's software renderer, which copies the blocks on upload).
//
// The files are written on each run into the build's bench folder: DDS with
// a full mipmap chain, 2048x2048 DXT5 (5.6 MB) and 256x256 DXT1 (44 KB),
// blocks of random bytes.
// - Engine: g.newImage(name, { mipmaps = true }) from Lua with the folder as
//   the game's source: PhysFS reads the file into a FileData, the image
//   module recognises and parses it into CompressedImageData (whose levels
//   are the file's own bytes, not a copy), the Image uploads every level;
//   then the image is released (its __gc run at once, as the collector
//   would), which lets the file's bytes go, and the garbage of the call
//   (the proxies) is collected outside the timing.
// - Bare: fopen and fread the whole file into one new, uninitialised buffer,
//   check the magic and read width, height, level count and FourCC from the
//   header, glGenTextures, bind, the filter and wrap parameters the Image
//   sets, one glCompressedTexImage2D per level, glDeleteTextures, free the
//   buffer.
// Both sides read the file fresh on every load into a buffer of its size
// that is freed again at the end of the load, and Mesa allocates and frees
// the texture's storage on both; glibc's default heap settings decide for
// both whether the next load reuses that memory.
// The ratios come from a run that alternates the two sides (Alternating),
// each load timed in the thread's CPU time, the side that goes first
// changing every iteration: measured apart, minutes of others' builds
// between the two sides moved the ratio from 1.1x to 2x and more.
// Goal: the engine takes at most 1.2x the bare time.

#include "voze/voze.h"

#include "../common/ratio_main.h"
#include "../common/voze_state.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <map>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace
{

lua_State *L = nullptr;
const std::string DIR = std::string(VOZE_BENCH_DIR) + "/textures";

size_t levelSize(int w, int h, int blockBytes)
{
	return (size_t) std::max(1, (w + 3) / 4) * std::max(1, (h + 3) / 4) * blockBytes;
}

int levelCount(int w, int h)
{
	int n = 1;
	while (w > 1 || h > 1)
	{
		w = std::max(1, w / 2);
		h = std::max(1, h / 2);
		n++;
	}
	return n;
}

// A DDS file with a full mipmap chain of random blocks.
void writeDDS(const std::string &path, int w, int h, const char fourcc[4])
{
	int blockBytes = memcmp(fourcc, "DXT1", 4) == 0 ? 8 : 16;
	int levels = levelCount(w, h);
	uint32_t header[31] = {};
	header[0] = 124;                                       // size
	header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000; // caps, height, width, pixel format, mipmaps, linear size
	header[2] = (uint32_t) h;
	header[3] = (uint32_t) w;
	header[4] = (uint32_t) levelSize(w, h, blockBytes);
	header[6] = (uint32_t) levels;
	header[18] = 32;  // pixel format size
	header[19] = 0x4; // FourCC
	memcpy(&header[20], fourcc, 4);
	header[26] = 0x1000 | 0x400000 | 0x8; // texture, mipmap, complex

	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return;
	fwrite("DDS ", 1, 4, f);
	fwrite(header, sizeof(header), 1, f);
	std::mt19937 rng(7);
	for (int i = 0; i < levels; i++)
	{
		std::vector<unsigned char> blocks(levelSize(std::max(1, w >> i), std::max(1, h >> i), blockBytes));
		for (unsigned char &b : blocks)
			b = (unsigned char) rng();
		fwrite(blocks.data(), 1, blocks.size(), f);
	}
	fclose(f);
}

long minorFaults()
{
	rusage u;
	getrusage(RUSAGE_SELF, &u);
	return u.ru_minflt;
}

// Page faults per load: near 0 when the heap reuses the memory the last
// load freed, about one per 4 KB of buffer when glibc gave it back to the
// system in between (its trim threshold depends on the sizes freed so far,
// so either side can fall into that; the counter shows when one did).
void countFaults(benchmark::State &state, long before)
{
	state.counters["faults"] = benchmark::Counter((double) (minorFaults() - before), benchmark::Counter::kAvgIterations);
}

void run(const char *code)
{
	if (!voze::bench::runLua(L, code))
		exit(1);
}

void open()
{
	if (L != nullptr)
		return;
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	system(("mkdir -p '" + DIR + "'").c_str());
	writeDDS(DIR + "/big.dds", 2048, 2048, "DXT5");
	writeDDS(DIR + "/small.dds", 256, 256, "DXT1");
	L = voze::bench::newVozeState();
	if (L == nullptr)
		exit(1);
	run("w = require('voze.window')\n"
	    "g = require('voze.graphics')\n"
	    "require('voze.image')\n"
	    "fs = require('voze.filesystem')\n"
	    "assert(w.setMode(64, 64))\n"
	    "assert(g.getCompressedImageFormats().DXT5, 'no DXT5 in this context')\n");
	lua_getglobal(L, "fs");
	lua_getfield(L, -1, "init");
	lua_pushstring(L, "bench_graphics_compressed");
	lua_call(L, 1, 0);
	lua_getfield(L, -1, "setSource");
	lua_pushstring(L, DIR.c_str());
	lua_call(L, 1, 0);
	lua_pop(L, 1);
	run("function load(name)\n"
	    "  local img = g.newImage(name, { mipmaps = true })\n"
	    "  getmetatable(img).__gc(img)\n"
	    "end\n"
	    // The chains are whole, so every level is uploaded, as on the bare side
	    // (a single level would drop the flag).
	    "for _, name in ipairs({ 'big.dds', 'small.dds' }) do\n"
	    "  local img = g.newImage(name, { mipmaps = true })\n"
	    "  assert(img:getFlags().mipmaps, name .. ': mipmaps dropped')\n"
	    "  getmetatable(img).__gc(img)\n"
	    "end\n");
}

// One engine load; false, with the benchmark skipped with the error, when
// it failed.
bool engineLoad(benchmark::State &state, const char *name)
{
	lua_getglobal(L, "load");
	lua_pushstring(L, name);
	if (lua_pcall(L, 1, 0, 0) == 0)
		return true;
	state.SkipWithError(lua_tostring(L, -1));
	lua_pop(L, 1);
	return false;
}

// The FileData and CompressedImageData a load made are garbage now; they are
// collected untimed, so both sides load into memory that was freed (the bare
// side's buffer goes back at once).
void collectUntimed(benchmark::State &state)
{
	state.PauseTiming();
	lua_gc(L, LUA_GCCOLLECT, 0);
	state.ResumeTiming();
}

void Engine_Load(benchmark::State &state, const char *name)
{
	open();
	long faults = minorFaults();
	for (auto _ : state)
	{
		if (!engineLoad(state, name))
			break;
		collectUntimed(state);
	}
	countFaults(state, faults);
}

uint32_t word(const unsigned char *bytes, size_t at)
{
	uint32_t v;
	memcpy(&v, bytes + at, 4);
	return v;
}

// One bare load; the error, or null.
const char *bareLoad(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr)
		return "no file";
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	// Uninitialised, as the engine's file buffer is: the read fills it.
	std::unique_ptr<unsigned char[]> bytes(new unsigned char[(size_t) size]);
	size_t got = fread(bytes.get(), 1, (size_t) size, f);
	fclose(f);
	if (got != (size_t) size || size < 128 || memcmp(bytes.get(), "DDS ", 4) != 0)
		return "not a DDS file";
	int h = (int) word(bytes.get(), 12), w = (int) word(bytes.get(), 16), levels = (int) word(bytes.get(), 28);
	bool dxt1 = memcmp(bytes.get() + 84, "DXT1", 4) == 0;
	GLenum format = dxt1 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
	int blockBytes = dxt1 ? 8 : 16;

	GLuint texture;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	// The sampling state a new mipmapped Image sets before its upload
	// (linear, nearest between levels, clamped): Mesa's upload costs
	// differ with it, so both sides upload under the same settings.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	if (GLAD_GL_EXT_texture_filter_anisotropic)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	size_t at = 128;
	for (int i = 0; i < levels; i++)
	{
		int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
		size_t n = levelSize(lw, lh, blockBytes);
		if (at + n > (size_t) size)
			break;
		glCompressedTexImage2D(GL_TEXTURE_2D, i, format, lw, lh, 0, (GLsizei) n, bytes.get() + at);
		at += n;
	}
	glDeleteTextures(1, &texture);
	if (glGetError() != GL_NO_ERROR)
		return "the upload failed";
	return nullptr;
}

void Bare_Load(benchmark::State &state, const char *name)
{
	open();
	std::string path = DIR + "/" + name;
	long faults = minorFaults();
	for (auto _ : state)
	{
		if (const char *err = bareLoad(path))
		{
			state.SkipWithError(err);
			break;
		}
	}
	countFaults(state, faults);
}

double threadSeconds()
{
	timespec ts {};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// Engine time / bare time of every repetition, per file.
std::map<std::string, std::vector<double>> alternatingRatios;

// Both sides by turns inside each iteration, each timed on its own in the
// thread's CPU time: a machine whose load changes while the benchmark runs
// (others' builds) weighs on both alike, which separate runs of each side
// cannot promise. The ratio printed is the median over the repetitions.
void Alternating(benchmark::State &state, const char *name)
{
	open();
	std::string path = DIR + "/" + name;
	double engine = 0, bare = 0;
	bool engineFirst = true;
	for (auto _ : state)
	{
		// Which side goes first changes every iteration: the one after the
		// other finds the file's pages and the freed memory warm.
		for (int side = 0; side < 2; side++)
		{
			if ((side == 0) == engineFirst)
			{
				double t0 = threadSeconds();
				bool ok = engineLoad(state, name);
				engine += threadSeconds() - t0;
				if (!ok)
					return;
				collectUntimed(state);
			}
			else
			{
				double t0 = threadSeconds();
				const char *err = bareLoad(path);
				bare += threadSeconds() - t0;
				if (err != nullptr)
				{
					state.SkipWithError(err);
					return;
				}
			}
		}
		engineFirst = !engineFirst;
	}
	if (bare > 0)
	{
		state.counters["ratio"] = engine / bare;
		alternatingRatios[name].push_back(engine / bare);
	}
}

BENCHMARK_CAPTURE(Engine_Load, dxt5_2048, "big.dds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bare_Load, dxt5_2048, "big.dds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Engine_Load, dxt1_256, "small.dds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Bare_Load, dxt1_256, "small.dds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Alternating, dxt5_2048, "big.dds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Alternating, dxt1_256, "small.dds")->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0.0 : v[v.size() / 2];
}

} // anonymous namespace

int main(int argc, char **argv)
{
	voze::bench::MedianReporter reporter;
	int status = voze::bench::runWithReporter(argc, argv, reporter);
	// Engine_Load and Bare_Load give each side's own figures; the ratios come
	// from the runs that alternate them.
	struct
	{
		const char *file, *what;
	} lines[] = {
		{ "big.dds", "DDS DXT5 2048x2048 + mipmaps load and upload, newImage vs bare read + glCompressedTexImage2D" },
		{ "small.dds", "DDS DXT1 256x256 + mipmaps load and upload, newImage vs bare read + glCompressedTexImage2D" },
	};
	for (const auto &l : lines)
		if (alternatingRatios.count(l.file))
			voze::bench::printRatio(l.what, median(alternatingRatios[l.file]), "at most 1.2x");
	return status;
}
