// The utf8 library offered to games: the API of Lua 5.3's utf8 module, with
// decoding and encoding done by utfcpp (strict UTF-8: no surrogates, nothing
// above U+10FFFF, no overlong forms).

#include "voze/libraries.h"

#include <utf8.h>

#include <cstdint>
#include <string>

namespace voze
{

namespace
{

// Lua 5.3's relative position rule: negative counts from the end.
lua_Integer posrelat(lua_Integer pos, size_t len)
{
	// With len 5, -1 becomes 5, -5 becomes 1 and -6 becomes 0. Positions from zero up pass through
	// unclamped, so callers do their own range checks. The size is negated as an unsigned value
	// because negating the smallest lua_Integer would overflow.
	if (pos >= 0)
		return pos;
	else if ((size_t) 0 - (size_t) pos > len)
		return 0;
	return (lua_Integer) len + pos + 1;
}

bool iscont(const char *p)
{
	// Continuation bytes have the form 10xxxxxx. The zero byte that ends every Lua string does not
	// match, so forward scans stop there at the latest.
	return (((unsigned char) *p) & 0xC0) == 0x80;
}

// Decodes one code point at s (which ends at e). Returns the byte after it, or
// nullptr when the bytes there are not valid UTF-8.
const char *decodeOne(const char *s, const char *e, uint32_t &cp)
{
	const char *it = s;
	// This call reports bad input through its return value, so no C++ exception has to pass
	// through Lua's C frames.
	utf8::internal::utf_error err = utf8::internal::validate_next(it, e, cp);
	if (err != utf8::internal::UTF8_OK)
		return nullptr;
	return it;
}

int w_char(lua_State *L)
{
	int n = lua_gettop(L);
	std::string out;
	for (int i = 1; i <= n; i++)
	{
		lua_Integer code = luaL_checkinteger(L, i);
		// Checked before the cast and the append, since utf8::append throws for a code it cannot
		// encode.
		if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
			return luaL_argerror(L, i, "value out of range");
		utf8::append((uint32_t) code, std::back_inserter(out));
	}
	lua_pushlstring(L, out.data(), out.size());
	return 1;
}

int w_len(lua_State *L)
{
	size_t len;
	const char *s = luaL_checklstring(L, 1, &len);
	lua_Integer posi = posrelat(luaL_optinteger(L, 2, 1), len);
	lua_Integer posj = posrelat(luaL_optinteger(L, 3, -1), len);
	// Both positions become zero-based here. A start equal to len is accepted, so an empty string
	// yields 0 rather than an error.
	luaL_argcheck(L, 1 <= posi && --posi <= (lua_Integer) len, 2, "initial position out of string");
	luaL_argcheck(L, --posj < (lua_Integer) len, 3, "final position out of string");

	lua_Integer n = 0;
	// posj limits where a character may start, not where it ends: a two-byte character counts even
	// when j names its first byte.
	while (posi <= posj)
	{
		uint32_t cp;
		const char *next = decodeOne(s + posi, s + len, cp);
		if (next == nullptr)
		{
			lua_pushnil(L);
			lua_pushinteger(L, posi + 1);
			return 2;
		}
		posi = next - s;
		n++;
	}
	lua_pushinteger(L, n);
	return 1;
}

int w_codepoint(lua_State *L)
{
	size_t len;
	const char *s = luaL_checklstring(L, 1, &len);
	lua_Integer posi = posrelat(luaL_optinteger(L, 2, 1), len);
	lua_Integer pose = posrelat(luaL_optinteger(L, 3, posi), len);
	luaL_argcheck(L, posi >= 1, 2, "out of range");
	luaL_argcheck(L, pose <= (lua_Integer) len, 3, "out of range");
	if (posi > pose)
		return 0;
	// Keeps the byte count below within an int.
	if (pose - posi >= INT32_MAX)
		return luaL_error(L, "string slice too long");
	// A character takes at least one byte, so the byte count is an upper bound for the stack
	// slots; n then restarts to count the real results.
	int n = (int) (pose - posi) + 1;
	luaL_checkstack(L, n, "string slice too long");
	n = 0;
	const char *end = s + len;
	const char *se = s + pose;
	for (const char *p = s + posi - 1; p < se;)
	{
		uint32_t cp;
		const char *next = decodeOne(p, end, cp);
		if (next == nullptr)
			return luaL_error(L, "invalid UTF-8 code");
		lua_pushinteger(L, cp);
		p = next;
		n++;
	}
	return n;
}

int w_offset(lua_State *L)
{
	size_t len;
	const char *s = luaL_checklstring(L, 1, &len);
	lua_Integer n = luaL_checkinteger(L, 2);
	// A negative n counts back from just past the end: for a one-byte and then a two-byte
	// character, n = -1 steps from 3 over the continuation byte to 1 and returns 2.
	lua_Integer posi = (n >= 0) ? 1 : (lua_Integer) len + 1;
	posi = posrelat(luaL_optinteger(L, 3, posi), len);
	luaL_argcheck(L, 1 <= posi && --posi <= (lua_Integer) len, 3, "position out of range");

	if (n == 0)
	{
		while (posi > 0 && iscont(s + posi))
			posi--;
	}
	else
	{
		if (iscont(s + posi))
			return luaL_error(L, "initial position is a continuation byte");
		if (n < 0)
		{
			while (n < 0 && posi > 0)
			{
				do
				{
					posi--;
				} while (posi > 0 && iscont(s + posi));
				n++;
			}
		}
		else
		{
			// n = 1 means the character at the start position itself, so one step is already done.
			n--;
			while (n > 0 && posi < (lua_Integer) len)
			{
				do
				{
					posi++;
				} while (iscont(s + posi));
				n--;
			}
		}
	}
	// n is zero only if every step was made. For "abc", n = 4 gives 4, one past the end, and n = 5
	// gives nil.
	if (n == 0)
		lua_pushinteger(L, posi + 1);
	else
		lua_pushnil(L);
	return 1;
}

int iter_aux(lua_State *L)
{
	size_t len;
	const char *s = luaL_checklstring(L, 1, &len);
	// The control value is the one-based start of the previous character, or 0 on the first call,
	// which makes n negative and selects the first byte.
	lua_Integer n = lua_tointeger(L, 2) - 1;
	if (n < 0)
		n = 0;
	else if (n < (lua_Integer) len)
	{
		n++;
		while (iscont(s + n))
			n++;
	}
	// Returning no values gives the for loop a nil, which ends it.
	if (n >= (lua_Integer) len)
		return 0;
	uint32_t cp;
	if (decodeOne(s + n, s + len, cp) == nullptr)
		return luaL_error(L, "invalid UTF-8 code");
	lua_pushinteger(L, n + 1);
	lua_pushinteger(L, cp);
	return 2;
}

int w_codes(lua_State *L)
{
	luaL_checkstring(L, 1);
	lua_pushcfunction(L, iter_aux);
	lua_pushvalue(L, 1);
	lua_pushinteger(L, 0);
	return 3;
}

const luaL_Reg functions[] = {
	{ "offset", w_offset },
	{ "codepoint", w_codepoint },
	{ "char", w_char },
	{ "len", w_len },
	{ "codes", w_codes },
	{ nullptr, nullptr }
};

} // anonymous namespace

extern "C" int luaopen_luautf8(lua_State *L)
{
	lua_newtable(L);
	luax_setfuncs(L, functions);
	// The length is explicit because the pattern contains a zero byte, where lua_pushstring would
	// stop.
	lua_pushlstring(L, "[\0-\x7F\xC2-\xF4][\x80-\xBF]*", 14);
	lua_setfield(L, -2, "charpattern");
	return 1;
}

} // voze
