// Reading a 50 MB file whole: voze.filesystem.read called from Lua (which
// yields a Lua string) next to a bare PhysFS loop that reads the same file
// into a buffer of its size. The file is made at start in a temporary folder
// whose subfolder "data" serves as the application-data directory. Freeing the result (the
// buffer, or collecting the string) is left out of the timing for both.
//
// BM_VozeFilesystemRead reads a game file; BM_VozeFilesystemReadSave reads
// the same bytes from the save directory, which takes the buffered path.

#include "voze/voze.h"

#include <benchmark/benchmark.h>
#include <physfs.h>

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

BENCHMARK(BM_BarePhysFSRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VozeFilesystemRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VozeFilesystemReadSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
