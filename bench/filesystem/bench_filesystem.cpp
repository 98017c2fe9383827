// Reading a 50 MB file whole into a Lua string, both sides doing the same
// work: open, size, read every byte into memory, make a Lua string of them.
//
// - BM_VozeFilesystemRead: voze.filesystem.read of a game file, called from
//   Lua. Files in plain folders are read with one read(2) of their size,
//   beside PhysFS (PhysFS only tells which folder provides the name).
// - BM_VozeFilesystemReadSave: the same bytes from the save directory, which
//   takes the same path.
// - BM_BarePhysFSRead / BM_BarePhysFSReadSave: a bare program with PhysFS
//   mounting the same folder, reading the same file into a buffer of its
//   size with PHYSFS_readBytes and pushing it as a Lua string.
// The file is made at start in a temporary folder whose subfolder "data"
// serves as the application-data directory. Dropping the result (freeing
// the buffer, collecting the string) is left out of the timing everywhere.
//
// BM_LinesFromArchive iterates voze.filesystem.lines over a deflated entry of
// a zip archive (the form of a packed game): 40000 lines, 1.3 MB.
//
// Replacing a save (wall-clock time: waiting for the disk is the work), for a
// 100-byte and a 4 MiB save:
// - BM_VozeFilesystemWrite: voze.filesystem.write from Lua of a string that
//   exists already: a partial file beside the target, written, fsync'd,
//   renamed over the target, the folder fsync'd.
// - BM_BareReplace: the same steps in plain POSIX calls on the same folder.
// - BM_BareTruncatingWrite: open with O_TRUNC, write, close: what a write
//   cost when a kill could leave the save empty or torn. Its ratio to the
//   bare replacement is the price of a save that survives a kill.

#include "voze/voze.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <physfs.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

const size_t FILE_SIZE = 50 * 1024 * 1024;
const char *FILE_NAME = "big.bin";

std::string folder;
// The real folder of the save directory, found by the engine at start.
std::string saveFolder;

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

void barePhysFSRead(benchmark::State &state, const std::string &mount, const char *name)
{
	PHYSFS_init(nullptr);
	PHYSFS_mount(mount.c_str(), nullptr, 1);
	lua_State *L = luaL_newstate();

	for (auto _ : state)
	{
		PHYSFS_File *f = PHYSFS_openRead(name);
		PHYSFS_sint64 len = f != nullptr ? PHYSFS_fileLength(f) : -1;
		if (len < 0)
		{
			state.SkipWithError("cannot open the file");
			break;
		}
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
		lua_pushlstring(L, buffer, (size_t) total);
		free(buffer);
		if (total != len || lua_objlen(L, -1) != FILE_SIZE)
			state.SkipWithError("short read");

		state.PauseTiming();
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT, 0);
		state.ResumeTiming();
	}
	state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) FILE_SIZE);

	lua_close(L);
	PHYSFS_deinit();
}

void BM_BarePhysFSRead(benchmark::State &state)
{
	barePhysFSRead(state, folder, FILE_NAME);
}

void BM_BarePhysFSReadSave(benchmark::State &state)
{
	barePhysFSRead(state, saveFolder, "save.bin");
}

// A Lua state with voze, the fixture folder as the game and the identity
// "bench", after running `script` (which sets the global saveFolder to the
// real folder of the save directory); the global `function` is pushed. Null
// (with the benchmark skipped) when the script fails.
lua_State *saveState(benchmark::State &state, const std::string &script, const char *function)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");
	std::string setup = "require('voze') fs = require('voze.filesystem') fs.init('bench') "
		"fs.setSource('" + folder + "') fs.setIdentity('bench') " + script;
	if (luaL_dostring(L, setup.c_str()) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return nullptr;
	}
	lua_getglobal(L, "saveFolder");
	saveFolder = lua_tostring(L, -1);
	lua_pop(L, 1);
	lua_getglobal(L, function);
	return L;
}

void readFromLua(benchmark::State &state, const char *name)
{
	lua_State *L = saveState(state,
		"local d = fs.getRealDirectory('save.bin') if not (d and d:find('/ZODE/bench')) then "
		"  assert(fs.write('save.bin', (fs.read('" + std::string(FILE_NAME) + "')))) end "
		"read = fs.read saveFolder = fs.getRealDirectory('save.bin')", "read");
	if (L == nullptr)
		return;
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

const int64_t SAVE_SIZES[] = {100, 4 * 1024 * 1024};

void writeAll(int fd, const std::string &data, benchmark::State &state)
{
	if (::write(fd, data.data(), data.size()) != (ssize_t) data.size())
		state.SkipWithError("short write");
}

void BM_VozeFilesystemWrite(benchmark::State &state)
{
	lua_State *L = saveState(state,
		"data = string.rep('s', " + std::to_string(state.range(0)) + ") "
		"write = function() assert(fs.write('replace.bin', data)) end "
		"write() saveFolder = fs.getRealDirectory('replace.bin')", "write");
	if (L == nullptr)
		return;
	int writeIndex = lua_gettop(L);
	for (auto _ : state)
	{
		lua_pushvalue(L, writeIndex);
		if (lua_pcall(L, 0, 0, 0) != 0)
		{
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	state.SetBytesProcessed((int64_t) state.iterations() * state.range(0));
	lua_close(L);
}

void BM_BareReplace(benchmark::State &state)
{
	std::string data((size_t) state.range(0), 's');
	std::string target = saveFolder + "/bare.bin", partial = saveFolder + "/.bare-partial";
	for (auto _ : state)
	{
		int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		writeAll(fd, data, state);
		fsync(fd);
		close(fd);
		rename(partial.c_str(), target.c_str());
		int dir = open(saveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		fsync(dir);
		close(dir);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * state.range(0));
}

void BM_BareTruncatingWrite(benchmark::State &state)
{
	std::string data((size_t) state.range(0), 's');
	std::string target = saveFolder + "/bare.bin";
	for (auto _ : state)
	{
		int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		writeAll(fd, data, state);
		close(fd);
	}
	state.SetBytesProcessed((int64_t) state.iterations() * state.range(0));
}

// The engine rows run first: the first of them writes the save file and
// tells where it is.
BENCHMARK(BM_VozeFilesystemRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VozeFilesystemReadSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BarePhysFSRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BarePhysFSReadSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LinesFromArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VozeFilesystemWrite)->Arg(SAVE_SIZES[0])->Arg(SAVE_SIZES[1])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReplace)->Arg(SAVE_SIZES[0])->Arg(SAVE_SIZES[1])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTruncatingWrite)->Arg(SAVE_SIZES[0])->Arg(SAVE_SIZES[1])->Unit(benchmark::kMillisecond)->UseRealTime();

} // anonymous namespace

int main(int argc, char **argv)
{
	makeFile();
	// Saves go below the temporary folder, not to the user's data directory.
	setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
	voze::bench::MedianReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);
	reporter.throughput("filesystem.read of a 50 MB game file vs PhysFS read + Lua string",
	                    "BM_VozeFilesystemRead/min_time:1.000", "BM_BarePhysFSRead/min_time:1.000", "at least 0.9x");
	reporter.throughput("filesystem.read of a 50 MB save file vs PhysFS read + Lua string",
	                    "BM_VozeFilesystemReadSave/min_time:1.000", "BM_BarePhysFSReadSave/min_time:1.000", "at least 0.9x");
	for (const char *size : {"100", "4194304"})
	{
		std::string n = size, what = n == "100" ? "100 B" : "4 MiB";
		reporter.throughput("filesystem.write of a " + what + " save vs bare partial file + fsync + rename + folder fsync",
		                    "BM_VozeFilesystemWrite/" + n + "/real_time", "BM_BareReplace/" + n + "/real_time",
		                    "at least 0.9x", true);
		reporter.cost("bare replacement of a " + what + " save vs bare truncating write (the price of surviving a kill)",
		              "BM_BareReplace/" + n + "/real_time", "BM_BareTruncatingWrite/" + n + "/real_time",
		              "informational", true);
	}
	removeFile();
	return 0;
}
