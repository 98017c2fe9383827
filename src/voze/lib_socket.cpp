// LuaSocket: the C cores come from Debian's static libraries, the Lua parts
// are embedded at build time from Debian's package so the game needs no files
// of its own for them.

#include "voze/libraries.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

extern "C" {
int luaopen_socket_core(lua_State *L);
int luaopen_mime_core(lua_State *L);

extern const unsigned char voze_socket_lua[];
extern const size_t voze_socket_lua_size;
extern const unsigned char voze_socket_ftp_lua[];
extern const size_t voze_socket_ftp_lua_size;
extern const unsigned char voze_socket_http_lua[];
extern const size_t voze_socket_http_lua_size;
extern const unsigned char voze_socket_smtp_lua[];
extern const size_t voze_socket_smtp_lua_size;
extern const unsigned char voze_socket_tp_lua[];
extern const size_t voze_socket_tp_lua_size;
extern const unsigned char voze_socket_url_lua[];
extern const size_t voze_socket_url_lua_size;
extern const unsigned char voze_socket_headers_lua[];
extern const size_t voze_socket_headers_lua_size;
extern const unsigned char voze_ltn12_lua[];
extern const size_t voze_ltn12_lua_size;
extern const unsigned char voze_mime_lua[];
extern const size_t voze_mime_lua_size;
}

namespace voze
{

namespace
{

struct EmbeddedModule
{
	const char *name;
	const char *chunkname;
	const unsigned char *source;
	const size_t *size;
	const char *global; // the global an older LuaSocket would have set
};

const EmbeddedModule modules[] = {
	{ "socket", "socket.lua", voze_socket_lua, &voze_socket_lua_size, "socket" },
	{ "socket.ftp", "ftp.lua", voze_socket_ftp_lua, &voze_socket_ftp_lua_size, nullptr },
	{ "socket.http", "http.lua", voze_socket_http_lua, &voze_socket_http_lua_size, nullptr },
	{ "ltn12", "ltn12.lua", voze_ltn12_lua, &voze_ltn12_lua_size, "ltn12" },
	{ "mime", "mime.lua", voze_mime_lua, &voze_mime_lua_size, "mime" },
	{ "socket.smtp", "smtp.lua", voze_socket_smtp_lua, &voze_socket_smtp_lua_size, nullptr },
	{ "socket.tp", "tp.lua", voze_socket_tp_lua, &voze_socket_tp_lua_size, nullptr },
	{ "socket.url", "url.lua", voze_socket_url_lua, &voze_socket_url_lua_size, nullptr },
	{ "socket.headers", "headers.lua", voze_socket_headers_lua, &voze_socket_headers_lua_size, nullptr },
};

// Upvalue 1: index into modules. This LuaSocket returns its module tables
// instead of setting globals; fall back to the global for older versions.
int loadEmbedded(lua_State *L)
{
	const EmbeddedModule &m = modules[(int) lua_tointeger(L, lua_upvalueindex(1))];
	if (luaL_loadbuffer(L, (const char *) m.source, *m.size, m.chunkname) != 0)
		return lua_error(L);
	lua_pushstring(L, m.name);
	lua_call(L, 1, 1);
	if (lua_isnil(L, -1) && m.global != nullptr)
	{
		lua_pop(L, 1);
		lua_getglobal(L, m.global);
	}
	return 1;
}

// socket.sleep(seconds). The library's own converts NaN to a negative
// timespec and retries nanosleep's EINVAL for ever, and sleeps ~68 years for
// infinity. Here a negative time returns at once, and a time that is no
// number of seconds an int can count (NaN, infinities, above 2^31 - 1) is an
// argument error. Only an interrupted sleep is resumed.
int w_sleep(lua_State *L)
{
	lua_Number n = luaL_checknumber(L, 1);
	if (!(n <= (lua_Number) INT_MAX))
		return luaL_argerror(L, 1, lua_pushfstring(L, "number of seconds up to %d expected, got %f", INT_MAX, n));
	if (!(n > 0))
		return 0;
	struct timespec t, r;
	t.tv_sec = (time_t) n;
	t.tv_nsec = (long) ((n - (lua_Number) t.tv_sec) * 1e9);
	if (t.tv_nsec > 999999999L)
		t.tv_nsec = 999999999L;
	while (nanosleep(&t, &r) != 0 && errno == EINTR)
		t = r;
	return 0;
}

int luaopen_socket_core_checked(lua_State *L)
{
	int n = luaopen_socket_core(L);
	if (n > 0 && lua_istable(L, -1))
	{
		lua_pushcfunction(L, w_sleep);
		lua_setfield(L, -2, "sleep");
	}
	return n;
}

} // anonymous namespace

void preloadSocketLibraries(lua_State *L)
{
	luax_preload(L, luaopen_socket_core_checked, "socket.core");
	luax_preload(L, luaopen_mime_core, "mime.core");

	lua_getglobal(L, "package");
	lua_getfield(L, -1, "preload");
	for (size_t i = 0; i < sizeof(modules) / sizeof(modules[0]); i++)
	{
		lua_pushinteger(L, (lua_Integer) i);
		lua_pushcclosure(L, loadEmbedded, 1);
		lua_setfield(L, -2, modules[i].name);
	}
	lua_pop(L, 2);
}

} // voze
