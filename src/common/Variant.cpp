/*
 * Carries Lua values out of one state and into another. fromLua walks a value recursively and
 * gives UNKNOWN for the whole as soon as one part cannot be carried; toLua rebuilds the value by
 * pushing exactly one result. Long strings, tables and engine objects are held through counted
 * references, which the inline copy and destructor reach by way of acquireCounted and
 * releaseCounted, so the type tag must match the union member in use. explainUnknown walks a
 * refused value a second time to find an error message for it.
 */
#include "common/Variant.h"

#include <algorithm>
#include <cstdlib>

namespace voze
{

Variant::SharedString::SharedString(const char *str, size_t len) : len(len)
{
	string = new char[len + 1];
	// The bytes may contain zeros, so len and not the terminator says where the string ends; toLua
	// pushes it by length.
	memcpy(string, str, len);
	string[len] = '\0';
}

Variant::SharedString::~SharedString()
{
	delete[] string;
}

Variant::Variant() : type(UNKNOWN), udatatype(INVALID_ID) {}

Variant::Variant(bool boolean) : type(BOOLEAN), udatatype(INVALID_ID)
{
	data.boolean = boolean;
}

Variant::Variant(const char *string, size_t len) : udatatype(INVALID_ID)
{
	// The bound is inclusive: 15 bytes fill smallstring.str completely and leave no terminator, so
	// readers must use its len. A string of 16 bytes is the first to be shared.
	if (len <= (size_t) MAX_SMALL_STRING_LENGTH)
	{
		type = SMALLSTRING;
		memcpy(data.smallstring.str, string, len);
		data.smallstring.len = (uint8_t) len;
	}
	else
	{
		type = STRING;
		data.string = new SharedString(string, len);
	}
}

Variant::Variant(void *userdata) : type(LUSERDATA), udatatype(INVALID_ID)
{
	data.userdata = userdata;
}

// The pointer means two things. With a real type it is a Proxy, whose object is taken out and
// retained; with INVALID_ID it is a bare address, stored as given and not counted.
Variant::Variant(voze::Type udatatype, void *userdata) : type(FUSERDATA), udatatype(udatatype)
{
	if (udatatype != INVALID_ID)
	{
		Proxy *p = (Proxy *) userdata;
		data.userdata = p->object;
		if (p->object != nullptr)
			p->object->retain();
	}
	else
		data.userdata = userdata;
}

Variant::Variant(std::vector<std::pair<Variant, Variant>> *table) : type(TABLE), udatatype(INVALID_ID)
{
	// Ownership of the vector passes to the SharedTable, which deletes it. The new object starts
	// with a count of 1, and that reference is this Variant's, so no retain follows.
	data.table = new SharedTable(table);
}

Variant &Variant::operator=(const Variant &v)
{
	if (this != &v)
	{
		// The copy takes its reference before the old value is dropped. Without it, assigning an
		// element of the table this Variant holds could free the table, and v with it, before v
		// was read.
		Variant copy(v);
		*this = std::move(copy);
	}
	return *this;
}

void Variant::acquireCounted()
{
	switch (type)
	{
	case STRING:
		data.string->retain();
		break;
	case TABLE:
		data.table->retain();
		break;
	case FUSERDATA:
		// This test must stay the same as the one in releaseCounted, or counts would drift: bare
		// addresses and null objects hold no reference.
		if (udatatype != INVALID_ID && data.userdata != nullptr)
			((Object *) data.userdata)->retain();
		break;
	default:
		break;
	}
}

void Variant::releaseCounted()
{
	switch (type)
	{
	case STRING:
		data.string->release();
		break;
	case TABLE:
		data.table->release();
		break;
	case FUSERDATA:
		if (udatatype != INVALID_ID && data.userdata != nullptr)
			((Object *) data.userdata)->release();
		break;
	default:
		break;
	}
	type = NIL;
}

Variant Variant::nil()
{
	// A default Variant is UNKNOWN, which callers read as a failed conversion, so a genuine nil
	// needs its own tag.
	Variant v;
	v.type = NIL;
	return v;
}

namespace
{

// The reason the value at n (or one inside it, when a table) must stay in
// its Lua state, or null.
const char *findStateBound(lua_State *L, int n, std::vector<const void *> &path)
{
	if (lua_type(L, n) == LUA_TUSERDATA)
	{
		Proxy *p = luax_toproxy(L, n);
		if (p != nullptr && p->object != nullptr && p->type > INVALID_ID && p->type < TYPE_MAX_ENUM)
			return getStateBoundReason(p->type, (Object *) p->object);
		return nullptr;
	}
	if (lua_type(L, n) != LUA_TTABLE || !lua_checkstack(L, 3))
		return nullptr;
	const void *self = lua_topointer(L, n);
	// path lists the tables now being walked, not all those seen. A cycle ends here, while a table
	// reached through two branches is searched twice.
	if (std::find(path.begin(), path.end(), self) != path.end())
		return nullptr;
	path.push_back(self);
	const char *reason = nullptr;
	lua_pushnil(L);
	while (reason == nullptr && lua_next(L, n))
	{
		int top = lua_gettop(L);
		reason = findStateBound(L, top - 1, path);
		if (reason == nullptr)
			reason = findStateBound(L, top, path);
		// While the search goes on, the key must stay on the stack for lua_next; once a reason is
		// found the loop ends, so the key goes too.
		lua_pop(L, reason == nullptr ? 1 : 2);
	}
	path.pop_back();
	return reason;
}

} // anonymous namespace

void Variant::explainUnknown(lua_State *L, int n, bool sameState)
{
	if (luax_isreleased(L, n))
		luax_releasederror(L);
	if (sameState)
		return;
	if (n < 0 && n > LUA_REGISTRYINDEX)
		n = lua_gettop(L) + n + 1;
	std::vector<const void *> path;
	if (const char *reason = findStateBound(L, n, path))
		luaL_error(L, "%s", reason);
}

Variant Variant::fromLua(lua_State *L, int n, bool allowTables, bool sameState)
{
	std::vector<const void *> path;
	return fromLuaImpl(L, n, allowTables, sameState, path);
}

Variant Variant::fromLuaImpl(lua_State *L, int n, bool allowTables, bool sameState, std::vector<const void *> &path)
{
	// The index is made absolute because the table walk below pushes values: with 6 values on the
	// stack, -2 becomes 5.
	if (n < 0 && n > LUA_REGISTRYINDEX)
		n = lua_gettop(L) + n + 1;

	switch (lua_type(L, n))
	{
	case LUA_TBOOLEAN:
		return Variant(lua_toboolean(L, n) != 0);
	// Numbers are read with lua_tonumber. lua_tolstring would turn a numeric table key into a
	// string in place and confuse lua_next.
	case LUA_TNUMBER:
		return Variant((double) lua_tonumber(L, n));
	case LUA_TSTRING:
	{
		size_t len;
		const char *str = lua_tolstring(L, n, &len);
		return Variant(str, len);
	}
	case LUA_TLIGHTUSERDATA:
		return Variant(lua_touserdata(L, n));
	case LUA_TUSERDATA:
	{
		Proxy *p = luax_toproxy(L, n);
		if (p != nullptr && p->type > INVALID_ID && p->type < TYPE_MAX_ENUM && p->object != nullptr)
		{
			if (!sameState && getStateBoundReason(p->type, (Object *) p->object) != nullptr)
				return Variant();
			// It may come back out in this state: as the same proxy.
			luax_recordproxy(L, n);
			return Variant(p->type, (void *) p);
		}
		// A released engine object has nothing left to carry.
		if (p != nullptr)
			return Variant();
		// Foreign userdata travel as a bare address, without ownership.
		return Variant(INVALID_ID, lua_touserdata(L, n));
	}
	case LUA_TNIL:
		return nil();
	case LUA_TTABLE:
	{
		if (!allowTables)
			return Variant();

		// A table that contains itself (directly or further down) cannot be
		// carried, and neither can one nested deeper than the bound.
		const void *self = lua_topointer(L, n);
		// path.size() is the number of enclosing tables, so 64 nested levels pass and the 65th is
		// refused.
		if ((int) path.size() >= MAX_TABLE_DEPTH || std::find(path.begin(), path.end(), self) != path.end())
			return Variant();
		if (!lua_checkstack(L, 3))
			return Variant();

		path.push_back(self);
		auto *table = new std::vector<std::pair<Variant, Variant>>();
		table->reserve(lua_objlen(L, n));

		bool success = true;
		lua_pushnil(L);
		while (lua_next(L, n))
		{
			Variant key = fromLuaImpl(L, -2, true, sameState, path);
			Variant value = key.getType() == UNKNOWN ? Variant() : fromLuaImpl(L, -1, true, sameState, path);
			if (key.getType() == UNKNOWN || value.getType() == UNKNOWN)
			{
				success = false;
				lua_pop(L, 2);
				break;
			}
			table->emplace_back(std::move(key), std::move(value));
			lua_pop(L, 1);
		}
		path.pop_back();

		if (!success)
		{
			// One bad entry refuses the whole table. Deleting the vector destroys the entries
			// converted so far and gives back their references.
			delete table;
			return Variant();
		}
		return Variant(table);
	}
	default:
		return Variant();
	}
}

void Variant::toLua(lua_State *L) const
{
	switch (type)
	{
	case BOOLEAN:
		lua_pushboolean(L, data.boolean);
		break;
	case NUMBER:
		lua_pushnumber(L, data.number);
		break;
	case STRING:
		lua_pushlstring(L, data.string->string, data.string->len);
		break;
	case SMALLSTRING:
		lua_pushlstring(L, data.smallstring.str, data.smallstring.len);
		break;
	case LUSERDATA:
		lua_pushlightuserdata(L, data.userdata);
		break;
	case FUSERDATA:
		if (udatatype != INVALID_ID)
			luax_pushtype(L, udatatype, (Object *) data.userdata);
		else
			lua_pushlightuserdata(L, data.userdata);
		break;
	case TABLE:
	{
		std::vector<std::pair<Variant, Variant>> *table = data.table->table;
		// Room for the table, a key and a value; a nested table asks for its own three slots when
		// its toLua runs.
		lua_checkstack(L, 3);
		lua_createtable(L, 0, (int) table->size());
		for (const auto &kv : *table)
		{
			kv.first.toLua(L);
			kv.second.toLua(L);
			lua_settable(L, -3);
		}
		break;
	}
	case NIL:
	case UNKNOWN:
	default:
		lua_pushnil(L);
		break;
	}
}

} // voze
