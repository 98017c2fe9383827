// Reading a 50 MB file whole: voze.filesystem.read called from Lua (which
// yields a Lua string) next to a bare PhysFS loop that reads the same file
// into a buffer of its size. The file is made at start in a temporary folder
// whose subfolder "data" serves as the application-data directory. Freeing the result (the
// buffer, or collecting the string) is left out of the timing for both.
//
// BM_VozeFilesystemRead reads a game file; BM_VozeFilesystemReadSave reads
// the same bytes from the save directory, which takes the buffered path.
//
// BM_LinesFromArchive iterates voze.filesystem.lines over a deflated entry of
// a zip archive (the form of a packed game): 40000 lines, 1.3 MB.

#include "voze/voze.h"

#include <benchmark/benchmark.h>
#include <physfs.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const size_t FILE_SIZE = 50 * 1024 * 1024;
const char *FILE_NAME = "big.bin";

std::string folder;

void makeFile()
{
	char tmpl[] = "/tmp/voze-bench-fs-XXXXXX";
	if (mkdtemp(tmpl) == nullptr)
	{
		perror("mkdtemp");
		exit(1);
	}
	folder = tmpl;

	std::vector<unsigned char> chunk(1 << 20);
	uint32_t x = 12345;
	for (unsigned char &c : chunk)
	{
		x = x * 1664525u + 1013904223u;
		c = (unsigned char) (x >> 24);
	}
	std::string path = folder + "/" + FILE_NAME;
	FILE *f = fopen(path.c_str(), "wb");
	for (size_t written = 0; written < FILE_SIZE; written += chunk.size())
		fwrite(chunk.data(), 1, chunk.size(), f);
	fclose(f);
}

void put16(std::string &out, unsigned v)
{
	out.push_back((char) (v & 0xff));
	out.push_back((char) ((v >> 8) & 0xff));
}

void put32(std::string &out, unsigned long v)
{
	put16(out, (unsigned) (v & 0xffff));
	put16(out, (unsigned) ((v >> 16) & 0xffff));
}

// Writes a zip archive with one deflated entry.
void makeArchive(const std::string &path, const std::string &entry, const std::string &contents)
{
	uLongf bound = compressBound((uLong) contents.size());
	std::string packed(bound, '\0');
	z_stream zs = {};
	deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
	zs.next_in = (Bytef *) contents.data();
	zs.avail_in = (uInt) contents.size();
	zs.next_out = (Bytef *) &packed[0];
	zs.avail_out = (uInt) packed.size();
	deflate(&zs, Z_FINISH);
	packed.resize(zs.total_out);
	deflateEnd(&zs);
	unsigned long crc = crc32(0, (const Bytef *) contents.data(), (uInt) contents.size());

	std::string zip;
	put32(zip, 0x04034b50);
	put16(zip, 20); put16(zip, 0); put16(zip, 8); put16(zip, 0); put16(zip, 0);
	put32(zip, crc); put32(zip, packed.size()); put32(zip, contents.size());
	put16(zip, (unsigned) entry.size()); put16(zip, 0);
	zip += entry;
	zip += packed;
	unsigned long central = zip.size();
	put32(zip, 0x02014b50);
	put16(zip, 20); put16(zip, 20); put16(zip, 0); put16(zip, 8); put16(zip, 0); put16(zip, 0);
	put32(zip, crc); put32(zip, packed.size()); put32(zip, contents.size());
	put16(zip, (unsigned) entry.size()); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0);
	put32(zip, 0); put32(zip, 0);
	zip += entry;
	unsigned long centralSize = zip.size() - central;
	put32(zip, 0x06054b50);
	put16(zip, 0); put16(zip, 0); put16(zip, 1); put16(zip, 1);
	put32(zip, centralSize); put32(zip, central); put16(zip, 0);

	FILE *f = fopen(path.c_str(), "wb");
	fwrite(zip.data(), 1, zip.size(), f);
	fclose(f);
}

void removeFile()
{
	std::string command = "rm -rf '" + folder + "'";
	if (system(command.c_str()) != 0)
		fprintf(stderr, "could not remove %s\n", folder.c_str());
}

void BM_BarePhysFSRead(benchmark::State &state)
{
	PHYSFS_init(nullptr);
	PHYSFS_mount(folder.c_str(), nullptr, 1);

	for (auto _ : state)
	{
		PHYSFS_File *f = PHYSFS_openRead(FILE_NAME);
		PHYSFS_sint64 len = PHYSFS_fileLength(f);
		char *buffer = (char *) malloc((size_t) len);
		PHYSFS_sint64 total = 0;
		while (total < len)
		{
			PHYSFS_sint64 n = PHYSFS_readBytes(f, buffer + total, (PHYSFS_uint64) (len - total));
			if (n <= 0)
				break;
			total += n;
		}
		PHYSFS_close(f);
		benchmark::DoNotOptimize(buffer);
		if (total != len)
			state.SkipWithError("short read");

		state.PauseTiming();
		free(buffer);
		state.ResumeTiming();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) FILE_SIZE);

	PHYSFS_deinit();
}

void readFromLua(benchmark::State &state, const char *name)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	std::string setup = "require('voze') local fs = require('voze.filesystem') fs.init('bench') "
		"fs.setSource('" + folder + "') fs.setIdentity('bench') "
		"local d = fs.getRealDirectory('save.bin') if not (d and d:find('/ZODE/bench')) then "
		"  assert(fs.write('save.bin', (fs.read('" + FILE_NAME + "')))) end "
		"read = fs.read";
	if (luaL_dostring(L, setup.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	lua_getglobal(L, "read");
	int readIndex = lua_gettop(L);

	for (auto _ : state)
	{
		lua_pushvalue(L, readIndex);
		lua_pushstring(L, name);
		lua_call(L, 1, 2);
		if (lua_objlen(L, -2) != FILE_SIZE)
			state.SkipWithError("short read");

		// Drop the string and collect it outside the timing; this also keeps
		// the next read from finding an identical live string to reuse.
		state.PauseTiming();
		lua_pop(L, 2);
		lua_gc(L, LUA_GCCOLLECT, 0);
		state.ResumeTiming();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) FILE_SIZE);

	lua_close(L);
}

void BM_VozeFilesystemRead(benchmark::State &state)
{
	readFromLua(state, FILE_NAME);
}

void BM_VozeFilesystemReadSave(benchmark::State &state)
{
	readFromLua(state, "save.bin");
}

void BM_LinesFromArchive(benchmark::State &state)
{
	std::string text;
	for (int i = 0; i < 40000; i++)
		text += "line number " + std::to_string(i) + " with some text\n";
	std::string archive = folder + "/lines.zip";
	makeArchive(archive, "lines.txt", text);

	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	std::string setup = "require('voze') local fs = require('voze.filesystem') fs.init('bench') "
		"fs.setSource('" + archive + "') "
		"count = function() local n = 0 for l in fs.lines('lines.txt') do n = n + 1 end return n end";
	if (luaL_dostring(L, setup.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}

	for (auto _ : state)
	{
		lua_getglobal(L, "count");
		lua_call(L, 0, 1);
		if (lua_tointeger(L, -1) != 40000)
			state.SkipWithError("wrong line count");
		lua_pop(L, 1);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) text.size());
	lua_close(L);
}

BENCHMARK(BM_BarePhysFSRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VozeFilesystemRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VozeFilesystemReadSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LinesFromArchive)->Unit(benchmark::kMillisecond);

} // anonymous namespace

int main(int argc, char **argv)
{
	makeFile();
	// Saves go below the temporary folder, not to the user's data directory.
	setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	removeFile();
	return 0;
}
