// The line iterator and the Base64 decoder on arbitrary bytes. Lines must
// match a plain split of the same bytes (at "\n", without a final "\r", no
// empty last line); decoding must write exactly the size it announced.

#include "modules/filesystem/File.h"
#include "modules/filesystem/b64.h"
#include "voze/voze.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace voze;
using namespace voze::filesystem;

namespace
{

// A File over bytes in memory, read-only.
class MemoryFile : public File
{
public:
	explicit MemoryFile(std::string bytes) : bytes(std::move(bytes)) {}

	bool open(Mode m) override
	{
		if (m == MODE_CLOSED)
			return true;
		if (mode != MODE_CLOSED || m != MODE_READ)
			return false;
		mode = m;
		pos = 0;
		return true;
	}
	bool close() override
	{
		bool was = mode != MODE_CLOSED;
		mode = MODE_CLOSED;
		return was;
	}
	bool isOpen() const override { return mode != MODE_CLOSED; }
	int64_t getSize() override { return (int64_t) bytes.size(); }
	int64_t read(void *dst, int64_t size) override
	{
		if (mode != MODE_READ || size < 0)
			return -1;
		int64_t n = std::min<int64_t>(size, (int64_t) bytes.size() - pos);
		if (n <= 0)
			return 0;
		memcpy(dst, bytes.data() + pos, (size_t) n);
		pos += n;
		return n;
	}
	bool write(const void *, int64_t) override { return false; }
	bool flush() override { return false; }
	bool isEOF() override { return mode == MODE_CLOSED || pos >= (int64_t) bytes.size(); }
	int64_t tell() override { return mode == MODE_CLOSED ? -1 : pos; }
	bool seek(uint64_t p) override
	{
		if (mode == MODE_CLOSED || p > bytes.size())
			return false;
		pos = (int64_t) p;
		return true;
	}
	bool setBuffer(BufferMode, int64_t) override { return true; }
	BufferMode getBuffer(int64_t &size) const override
	{
		size = 0;
		return BUFFER_NONE;
	}
	Mode getMode() const override { return mode; }
	const std::string &getFilename() const override { return name; }
	std::string getExtension() const override { return ""; }

private:
	std::string bytes;
	std::string name = "memory";
	Mode mode = MODE_CLOSED;
	int64_t pos = 0;
};

lua_State *L = nullptr;

// Compiled traces keep the iterators they ran (and so their files) alive
// until the state closes, which has to happen before the leak check at exit.
void closeState()
{
	lua_close(L);
	L = nullptr;
}

} // anonymous namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static int fn = LUA_NOREF;
	if (L == nullptr)
	{
		atexit(closeState);
		L = luaL_newstate();
		luaL_openlibs(L);
		luax_preload(L, luaopen_voze, "voze");
		luaL_dostring(L, "require('voze') require('voze.filesystem')");
		luaL_dostring(L, R"(
			return function(file, s)
				local want, pos = {}, 1
				while pos <= #s do
					local nl = s:find("\n", pos, true)
					local line
					if nl then line, pos = s:sub(pos, nl - 1), nl + 1
					else line, pos = s:sub(pos), #s + 1 end
					if line:sub(-1) == "\r" then line = line:sub(1, -2) end
					want[#want + 1] = line
				end
				local got = {}
				for line in file:lines() do got[#got + 1] = line end
				assert(#got == #want, "line count " .. #got .. " ~= " .. #want)
				for i = 1, #want do assert(got[i] == want[i], "line " .. i) end
				assert(not file:isOpen(), "left open")
			end)");
		fn = luaL_ref(L, LUA_REGISTRYINDEX);
	}

	std::string bytes((const char *) data, size);

	MemoryFile *file = new MemoryFile(bytes);
	lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
	luax_pushtype(L, FILESYSTEM_FILE_ID, file);
	file->release();
	lua_pushlstring(L, bytes.data(), bytes.size());
	if (lua_pcall(L, 2, 0, 0) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		abort();
	}
	lua_gc(L, LUA_GCSTEP, 0);

	size_t decoded = b64_decoded_size(bytes.data(), bytes.size());
	std::string out(decoded, '\0');
	if (b64_decode(bytes.data(), bytes.size(), &out[0]) != decoded)
		abort();

	return 0;
}
