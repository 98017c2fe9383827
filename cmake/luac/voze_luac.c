/* Build-time compiler of the Lua chunks embedded into the program:
 *
 *   voze_luac <source.lua> <chunkname> <out.cpp> <symbol>
 *   voze_luac --version      (the LuaJIT release, e.g. "LuaJIT 2.1.0-beta3")
 *
 * compiles the source with the LuaJIT library the engine itself links (this
 * tool is linked against the same one), so the bytecode is always in that
 * library's format, and writes it as a C++ array like cmake/embed.cmake does.
 * The dump keeps the debug information (line numbers, local and upvalue names)
 * and the chunk name, which LuaJIT takes from the dump when loading it: error
 * messages and tracebacks read exactly as they would for the source.
 * A syntax error in the chunk fails the build. */

#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct
{
	unsigned char *bytes;
	size_t size, capacity;
} Buffer;

static int append(lua_State *L, const void *p, size_t n, void *ud)
{
	Buffer *b = (Buffer *) ud;
	(void) L;
	if (b->size + n > b->capacity)
	{
		size_t capacity = (b->size + n) * 2;
		unsigned char *bytes = (unsigned char *) realloc(b->bytes, capacity);
		if (bytes == NULL)
			return 1;
		b->bytes = bytes;
		b->capacity = capacity;
	}
	memcpy(b->bytes + b->size, p, n);
	b->size += n;
	return 0;
}

static unsigned char *readFile(const char *path, size_t *size)
{
	FILE *f = fopen(path, "rb");
	if (f == NULL)
		return NULL;
	Buffer b = { NULL, 0, 0 };
	unsigned char chunk[65536];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
	{
		if (append(NULL, chunk, n, &b) != 0)
		{
			free(b.bytes);
			fclose(f);
			return NULL;
		}
	}
	int failed = ferror(f);
	fclose(f);
	if (failed)
	{
		free(b.bytes);
		return NULL;
	}
	*size = b.size;
	return b.bytes != NULL ? b.bytes : (unsigned char *) calloc(1, 1);
}

static int writeSource(const char *path, const char *in, const char *symbol, const Buffer *code)
{
	char tmp[4096];
	if (snprintf(tmp, sizeof(tmp), "%s.tmp", path) >= (int) sizeof(tmp))
		return 0;
	FILE *f = fopen(tmp, "w");
	if (f == NULL)
		return 0;
	fprintf(f, "// Generated from %s by voze_luac (" LUAJIT_VERSION " bytecode); do not edit.\n", in);
	fprintf(f, "#include <cstddef>\n// Hidden: the bytes are the engine's own, never part of what it exports.\n");
	fprintf(f, "__attribute__((visibility(\"hidden\"))) extern const unsigned char %s[];\n", symbol);
	fprintf(f, "__attribute__((visibility(\"hidden\"))) extern const size_t %s_size;\n", symbol);
	fprintf(f, "const unsigned char %s[] = {\n", symbol);
	for (size_t i = 0; i < code->size; i++)
		fprintf(f, "0x%02x,%s", code->bytes[i], i % 16 == 15 ? "\n" : "");
	fprintf(f, "0};\nconst size_t %s_size = %zu;\n", symbol, code->size);
	int ok = !ferror(f);
	ok = fclose(f) == 0 && ok;
	if (!ok || rename(tmp, path) != 0)
	{
		remove(tmp);
		return 0;
	}
	return 1;
}

int main(int argc, char **argv)
{
	// The release whose bytecode this tool writes, for a cross build to check
	// against the target's LuaJIT.
	if (argc == 2 && strcmp(argv[1], "--version") == 0)
	{
		printf("%s\n", LUAJIT_VERSION);
		return 0;
	}
	if (argc != 5)
	{
		fprintf(stderr, "usage: voze_luac <source.lua> <chunkname> <out.cpp> <symbol>\n");
		return 2;
	}
	const char *in = argv[1], *chunkname = argv[2], *out = argv[3], *symbol = argv[4];

	size_t size = 0;
	unsigned char *source = readFile(in, &size);
	if (source == NULL)
	{
		fprintf(stderr, "voze_luac: cannot read %s\n", in);
		return 1;
	}
	if (size > 0 && source[0] == LUA_SIGNATURE[0])
	{
		fprintf(stderr, "voze_luac: %s is bytecode already; embed the source\n", in);
		free(source);
		return 1;
	}

	lua_State *L = luaL_newstate();
	if (L == NULL)
	{
		fprintf(stderr, "voze_luac: cannot create a Lua state\n");
		free(source);
		return 1;
	}
	luaL_openlibs(L); // 64-bit literals (1ULL) need the ffi module to parse
	int status = 1;
	Buffer code = { NULL, 0, 0 };
	if (luaL_loadbuffer(L, (const char *) source, size, chunkname) != 0)
		fprintf(stderr, "voze_luac: %s\n", lua_tostring(L, -1));
	else if (lua_dump(L, append, &code) != 0 || code.size == 0)
		fprintf(stderr, "voze_luac: cannot dump the bytecode of %s\n", in);
	else
	{
		// What the program will do: the bytecode must load back here.
		lua_settop(L, 0);
		if (luaL_loadbuffer(L, (const char *) code.bytes, code.size, chunkname) != 0)
			fprintf(stderr, "voze_luac: the bytecode of %s does not load: %s\n", in, lua_tostring(L, -1));
		else if (!writeSource(out, in, symbol, &code))
			fprintf(stderr, "voze_luac: cannot write %s\n", out);
		else
			status = 0;
	}
	lua_close(L);
	free(code.bytes);
	free(source);
	return status;
}
