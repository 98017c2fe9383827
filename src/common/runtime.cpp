/*
 * Joins the engine's counted objects to Lua. An object reaches Lua as a Proxy userdata that owns
 * one reference, given back by its finalizer, and the registry table "_vozeobjects" maps object
 * addresses to proxies so that luax_pushtype can hand out the same proxy again. luax_register_type
 * prepares that table and a metatable for the type, while luax_register_module builds a module's
 * function table and anchors the module to the state. The remaining helpers check arguments, find
 * or create tables, and run values through converter functions; many raise Lua errors, so code
 * after a failed check does not run.
 */
#include "common/runtime.h"
#include "common/Exception.h"
#include "common/Module.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace voze
{

const char *const RELEASED_OBJECT_ERROR = "Cannot use object after it has been released.";

bool luax_isproxy(lua_State *L, int idx)
{
	return luax_toproxy(L, idx) != nullptr;
}

void luax_releasederror(lua_State *L)
{
	luaL_error(L, "%s", RELEASED_OBJECT_ERROR);
	abort(); // luaL_error raises; never reached
}

// __gc and __tostring can be called by hand with anything (a touch id is a
// light userdata, io.tmpfile() a foreign full userdata): only an engine proxy
// is taken apart, anything else is the argument error for the type.
static Proxy *checkselfproxy(lua_State *L)
{
	Proxy *p = luax_toproxy(L, 1);
	if (p == nullptr)
	{
		// Upvalue 1 is the type name, so a function that calls this must be pushed as a closure
		// carrying that name, as setbasemethods and luax_register_module do.
		const char *name = lua_tostring(L, lua_upvalueindex(1));
		luax_typerror(L, 1, name != nullptr ? name : "Invalid");
	}
	return p;
}

static int w__gc(lua_State *L)
{
	Proxy *p = checkselfproxy(L);
	if (p->object != nullptr)
	{
		p->object->release();
		// Null marks the proxy as released. It makes a second call do nothing, for instance when
		// the collector finalizes a proxy that was already finalized by hand.
		p->object = nullptr;
	}
	return 0;
}

static int w__tostring(lua_State *L)
{
	Proxy *p = checkselfproxy(L);
	const char *typname = lua_tostring(L, lua_upvalueindex(1));
	lua_pushfstring(L, "%s: %p", typname, (void *) p->object);
	return 1;
}

static int w__type(lua_State *L)
{
	lua_pushvalue(L, lua_upvalueindex(1));
	return 1;
}

static int w__typeOf(lua_State *L)
{
	Proxy *p = luax_toproxy(L, 1);
	// The cast turns a negative type into a very large number, so one comparison guards both ends
	// of the typeFlags row index.
	if (p == nullptr || (unsigned) p->type >= TYPE_MAX_ENUM)
	{
		lua_pushboolean(L, 0);
		return 1;
	}
	Type t = luax_type(L, 2);
	luax_pushboolean(L, typeFlags[p->type][t]);
	return 1;
}

static int w__eq(lua_State *L)
{
	Proxy *p1 = luax_toproxy(L, 1);
	Proxy *p2 = luax_toproxy(L, 2);
	// Several proxies can stand for one object, so the objects are compared and not the userdata.
	// The null test keeps two released proxies from being equal.
	luax_pushboolean(L, p1 && p2 && p1->object == p2->object && p1->object != nullptr);
	return 1;
}

// What every object type's metatable has, whatever methods its module adds:
// the finalizer above all, so that an object pushed into a state that never
// loaded its module is still released.
static void setbasemethods(lua_State *L, const char *name)
{
	// The metatable serves as its own __index, so methods added to it later are found on the
	// objects as well. It is expected on top of the stack and stays there.
	lua_pushvalue(L, -1);
	lua_setfield(L, -2, "__index");
	lua_pushstring(L, name);
	lua_pushcclosure(L, w__gc, 1);
	lua_setfield(L, -2, "__gc");
	lua_pushcfunction(L, w__eq);
	lua_setfield(L, -2, "__eq");
	lua_pushstring(L, name);
	lua_pushcclosure(L, w__tostring, 1);
	lua_setfield(L, -2, "__tostring");
	lua_pushstring(L, name);
	lua_pushcclosure(L, w__type, 1);
	lua_setfield(L, -2, "type");
	lua_pushcfunction(L, w__typeOf);
	lua_setfield(L, -2, "typeOf");
}

// Every state keeps a reference to each module it opened until it closes,
// whatever the game does to voze._modules or to a module's proxy, because
// the module's functions stay reachable. The references are dropped in the
// last round of finalizers when the state closes: the first round only moves
// them into a new anchor, so that finalizers of the game's own objects (made
// in conf.lua, say) still find the modules they call.
struct ModuleAnchor
{
	std::vector<Module *> *modules;
	bool deferred;
};

static const char MODULE_ANCHOR_KEY[] = "_vozemoduleanchor";
static const char MODULE_ANCHOR_MT[] = "_vozemoduleanchor_mt";

static void pushanchor(lua_State *L, std::vector<Module *> *modules, bool deferred);

// The anchor only: the finalizer can be called by hand with anything.
static int w_moduleanchor_gc(lua_State *L)
{
	ModuleAnchor *a = (ModuleAnchor *) luax_toownudata(L, 1, sizeof(ModuleAnchor), MODULE_ANCHOR_MT);
	if (a == nullptr || a->modules == nullptr)
		return 0;
	std::vector<Module *> *modules = a->modules;
	// Taking the list out first leaves a single owner: a repeated call finds null and returns, and
	// the list is either handed to a new anchor or deleted below.
	a->modules = nullptr;
	if (!a->deferred)
	{
		// The new anchor is popped at once, so nothing refers to it and its own finalizer comes
		// later. That call sees deferred set and releases the modules.
		pushanchor(L, modules, true);
		lua_pop(L, 1);
		return 0;
	}
	// Newest first, the order in which the proxies would go.
	for (auto it = modules->rbegin(); it != modules->rend(); ++it)
		(*it)->release();
	delete modules;
	return 0;
}

static void pushanchor(lua_State *L, std::vector<Module *> *modules, bool deferred)
{
	ModuleAnchor *a = (ModuleAnchor *) lua_newuserdata(L, sizeof(ModuleAnchor));
	a->modules = modules;
	a->deferred = deferred;
	// luaL_newmetatable returns nonzero just for the call that creates the table, so the fields
	// are set once per state. The __metatable field hides the real table from getmetatable and
	// makes setmetatable refuse the userdata.
	if (luaL_newmetatable(L, MODULE_ANCHOR_MT))
	{
		lua_pushcfunction(L, w_moduleanchor_gc);
		lua_setfield(L, -2, "__gc");
		lua_pushboolean(L, 0);
		lua_setfield(L, -2, "__metatable");
	}
	lua_setmetatable(L, -2);
}

static void anchormodule(lua_State *L, Module *module)
{
	lua_getfield(L, LUA_REGISTRYINDEX, MODULE_ANCHOR_KEY);
	ModuleAnchor *a = (ModuleAnchor *) lua_touserdata(L, -1);
	lua_pop(L, 1);
	// The registry may hold no anchor yet, or one whose finalizer has already given its list away;
	// both cases start a fresh anchor.
	if (a == nullptr || a->modules == nullptr)
	{
		pushanchor(L, new std::vector<Module *>(), false);
		a = (ModuleAnchor *) lua_touserdata(L, -1);
		lua_setfield(L, LUA_REGISTRYINDEX, MODULE_ANCHOR_KEY);
	}
	module->retain();
	a->modules->push_back(module);
}

void *luax_toownudata(lua_State *L, int idx, size_t size, const char *mtname)
{
	// The size is compared before the metatable is fetched, and lua_getmetatable pushes nothing
	// when it fails, so this early return leaves the stack as it was. The metatable is then
	// matched by identity, not by its contents.
	if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != size || !lua_getmetatable(L, idx))
		return nullptr;
	luaL_getmetatable(L, mtname);
	bool own = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	return own ? lua_touserdata(L, idx) : nullptr;
}

bool luax_toboolean(lua_State *L, int idx)
{
	return lua_toboolean(L, idx) != 0;
}

void luax_pushboolean(lua_State *L, bool b)
{
	lua_pushboolean(L, b ? 1 : 0);
}

bool luax_optboolean(lua_State *L, int idx, bool b)
{
	// A real boolean is required here. The number 0 or a string gives the default, whereas
	// luax_toboolean would count either as true.
	if (lua_isboolean(L, idx))
		return lua_toboolean(L, idx) != 0;
	return b;
}

// A value that is neither string nor number gives an empty string. A number is converted in place
// by lua_tolstring, so this must not be used on a key during lua_next.
std::string luax_tostring(lua_State *L, int idx)
{
	size_t len = 0;
	const char *str = lua_tolstring(L, idx, &len);
	return str ? std::string(str, len) : std::string();
}

std::string luax_checkstring(lua_State *L, int idx)
{
	size_t len = 0;
	const char *str = luaL_checklstring(L, idx, &len);
	return std::string(str, len);
}

void luax_pushstring(lua_State *L, const std::string &str)
{
	lua_pushlstring(L, str.data(), str.size());
}

bool luax_boolflag(lua_State *L, int table_index, const char *key, bool defaultValue)
{
	lua_getfield(L, table_index, key);
	// Nil alone selects the default; an explicit false overrides a default of true.
	bool retval = lua_isnil(L, -1) ? defaultValue : lua_toboolean(L, -1) != 0;
	lua_pop(L, 1);
	return retval;
}

int luax_intflag(lua_State *L, int table_index, const char *key, int defaultValue)
{
	lua_getfield(L, table_index, key);
	int retval = defaultValue;
	if (lua_isnumber(L, -1))
	{
		// Numeric strings pass lua_isnumber too. For example, 3.7 gives 3, 1e300 gives INT_MAX,
		// and NaN gives the default.
		lua_Number n = lua_tonumber(L, -1);
		// Saturating: no number makes an undefined conversion.
		retval = n != n ? defaultValue : n <= (lua_Number) INT_MIN ? INT_MIN : n >= (lua_Number) INT_MAX ? INT_MAX : (int) n;
	}
	lua_pop(L, 1);
	return retval;
}

// The limits are widened as lua_Number, so a min of INT_MIN or a max of INT_MAX does not overflow.
// With a maximum of 10, 10.9 is accepted and the callers' cast makes it 10.
bool luax_intinrange(lua_Number n, int min, int max)
{
	// Written so that NaN fails both comparisons.
	return n > (lua_Number) min - 1.0 && n < (lua_Number) max + 1.0;
}

int luax_checkint(lua_State *L, int idx, int min, int max)
{
	lua_Number n = luaL_checknumber(L, idx);
	if (!luax_intinrange(n, min, max))
		luaL_argerror(L, idx, lua_pushfstring(L, "integer between %d and %d expected, got %f", min, max, n));
	return (int) n;
}

// tableidx locates the table, while arg is just the argument number named in errors. A nil field
// yields def as it is, without checking it against min and max.
int luax_intfield(lua_State *L, int tableidx, int arg, const char *key, int def, int min, int max)
{
	lua_getfield(L, tableidx, key);
	int v = def;
	if (!lua_isnil(L, -1))
	{
		if (!lua_isnumber(L, -1))
			luax_fielderror(L, -1, arg, key, "number");
		lua_Number n = lua_tonumber(L, -1);
		if (!luax_intinrange(n, min, max))
			luaL_argerror(L, arg, lua_pushfstring(L, "integer between %d and %d expected for field '%s', got %f", min,
				max, key, n));
		v = (int) n;
	}
	lua_pop(L, 1);
	return v;
}

int luax_optint(lua_State *L, int idx, int def, int min, int max)
{
	return lua_isnoneornil(L, idx) ? def : luax_checkint(L, idx, min, max);
}

int luax_checkindex(lua_State *L, int idx)
{
	// Turns a one-based Lua index into a zero-based one: 1 becomes 0. The lower limit is INT_MIN +
	// 1 so that the subtraction cannot overflow.
	return luax_checkint(L, idx, INT_MIN + 1, INT_MAX) - 1;
}

int luax_optindex(lua_State *L, int idx, int def)
{
	// def is one-based like the argument itself, so a default of 1 yields 0.
	return lua_isnoneornil(L, idx) ? def - 1 : luax_checkindex(L, idx);
}

int luax_assert_argc(lua_State *L, int min)
{
	int argc = lua_gettop(L);
	if (argc < min)
		return luaL_error(L, "Incorrect number of arguments. Got [%d], expected at least [%d]", argc, min);
	return 0;
}

int luax_assert_argc(lua_State *L, int min, int max)
{
	int argc = lua_gettop(L);
	if (argc < min || argc > max)
		return luaL_error(L, "Incorrect number of arguments. Got [%d], expected [%d-%d]", argc, min, max);
	return 0;
}

int luax_assert_function(lua_State *L, int idx)
{
	if (!lua_isfunction(L, idx))
		return luaL_error(L, "Argument must be of type \"function\".");
	return 0;
}

int luax_assert_nilerror(lua_State *L, int idx)
{
	if (lua_isnoneornil(L, idx))
	{
		// Follows the Lua convention of returning nil and a message: the slot after idx is used as
		// the error text when it holds a string.
		if (lua_isstring(L, idx + 1))
			return luaL_error(L, "%s", lua_tostring(L, idx + 1));
		return luaL_error(L, "assertion failed!");
	}
	return 0;
}

void luax_setfuncs(lua_State *L, const luaL_Reg *l)
{
	if (l == nullptr)
		return;
	for (; l->name != nullptr; l++)
	{
		lua_pushcfunction(L, l->func);
		lua_setfield(L, -2, l->name);
	}
}

int luax_register_module(lua_State *L, const WrappedModule &m)
{
	addTypeName(m.type, m.name);

	// voze._modules[name] = proxy of the module (the proxy takes over the
	// reference the caller holds).
	luax_insistregistry(L, REGISTRY_MODULES);

	// The fields are filled in before the metatable with __gc is attached, so a collection in
	// between cannot finalize a half-made proxy.
	Proxy *p = (Proxy *) lua_newuserdata(L, sizeof(Proxy));
	p->object = m.module;
	p->type = m.type;
	p->tag = PROXY_TAG;

	// The metatable is registered under the module's getName(), whereas the entries in
	// voze._modules and voze use m.name. The two strings need not be equal.
	luaL_newmetatable(L, m.module->getName());
	lua_pushvalue(L, -1);
	lua_setfield(L, -2, "__index");
	lua_pushstring(L, m.name);
	lua_pushcclosure(L, w__gc, 1);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, -2, m.name);
	lua_pop(L, 1);

	luax_insistglobal(L, "voze");
	lua_newtable(L);
	luax_setfuncs(L, m.functions);
	// The type functions are called directly and not through lua_call, so each must leave the
	// stack as it found it; the indexes below count on the module's table being on top.
	if (m.types != nullptr)
		for (const lua_CFunction *t = m.types; *t != nullptr; t++)
			(*t)(L);
	// One copy goes into voze and the other stays as the return value, once the voze table beneath
	// it is removed.
	lua_pushvalue(L, -1);
	lua_setfield(L, -3, m.name);
	lua_remove(L, -2);

	luax_catchexcept(L, [&]() { Module::registerInstance(m.module); });
	// The anchor takes a second reference, separate from the proxy's, so clearing voze._modules
	// does not release the module.
	anchormodule(L, m.module);
	return 1;
}

int luax_preload(lua_State *L, lua_CFunction f, const char *name)
{
	lua_getglobal(L, "package");
	lua_getfield(L, -1, "preload");
	lua_pushcfunction(L, f);
	lua_setfield(L, -2, name);
	lua_pop(L, 2);
	return 0;
}

// Shared by the whole process and not kept per Lua state; being atomic, it can be set on one
// thread while another reads it.
static std::atomic<lua_CFunction> vozeOpener(nullptr);

void luax_setvozeopener(lua_CFunction f)
{
	vozeOpener = f;
}

lua_CFunction luax_getvozeopener()
{
	return vozeOpener;
}

int luax_register_type(lua_State *L, Type type, const char *name, ...)
{
	addTypeName(type, name);

	// The table of live proxies, with weak values so it never keeps one alive.
	lua_getfield(L, LUA_REGISTRYINDEX, "_vozeobjects");
	if (!lua_istable(L, -1))
	{
		lua_newtable(L);
		lua_replace(L, -2);
		lua_newtable(L);
		lua_pushliteral(L, "v");
		lua_setfield(L, -2, "__mode");
		lua_setmetatable(L, -2);
		lua_setfield(L, LUA_REGISTRYINDEX, "_vozeobjects");
	}
	else
		lua_pop(L, 1);

	// The metatable may exist already, from an earlier registration or from luax_rawnewtype. It is
	// then extended in place, so proxies made before gain the methods too.
	luaL_newmetatable(L, name);
	setbasemethods(L, name);

	va_list fs;
	va_start(fs, name);
	// The arguments are method lists and must end with a null pointer, or va_arg reads past them.
	// Lists are applied in order after the base methods, so a later entry replaces an earlier one
	// of the same name.
	for (const luaL_Reg *f = va_arg(fs, const luaL_Reg *); f; f = va_arg(fs, const luaL_Reg *))
		luax_setfuncs(L, f);
	va_end(fs);

	lua_pop(L, 1);
	return 0;
}

void luax_gettypemetatable(lua_State *L, Type type)
{
	const char *name = nullptr;
	if (getTypeName(type, name))
		lua_getfield(L, LUA_REGISTRYINDEX, name);
	else
		lua_pushnil(L);
}

int luax_table_insert(lua_State *L, int tindex, int vindex, int pos)
{
	if (tindex < 0 && tindex > LUA_REGISTRYINDEX)
		tindex = lua_gettop(L) + 1 + tindex;
	if (vindex < 0 && vindex > LUA_REGISTRYINDEX)
		vindex = lua_gettop(L) + 1 + vindex;

	int len = (int) lua_objlen(L, tindex);
	if (pos == -1)
	{
		lua_pushvalue(L, vindex);
		lua_rawseti(L, tindex, len + 1);
		return 0;
	}
	else if (pos < 0)
		pos = len + 1 + pos;

	// Works from the end down so that no element is overwritten before it has moved. With 3
	// elements and pos 2, t[3] goes to t[4], t[2] goes to t[3], and the new value then lands in
	// t[2].
	for (int i = len + 1; i > pos; i--)
	{
		lua_rawgeti(L, tindex, i - 1);
		lua_rawseti(L, tindex, i);
	}
	lua_pushvalue(L, vindex);
	lua_rawseti(L, tindex, pos);
	return 0;
}

int luax_register_searcher(lua_State *L, lua_CFunction f, int pos)
{
	lua_getglobal(L, "package");
	if (lua_isnil(L, -1))
		return luaL_error(L, "Can't register searcher: package table does not exist.");

	// Lua 5.1 and LuaJIT call this list package.loaders; from Lua 5.2 on it is package.searchers.
	lua_getfield(L, -1, "loaders");
	if (lua_isnil(L, -1))
	{
		lua_pop(L, 1);
		lua_getfield(L, -1, "searchers");
	}
	if (lua_isnil(L, -1))
		return luaL_error(L, "Can't register searcher: package.loaders table does not exist.");

	lua_pushcfunction(L, f);
	luax_table_insert(L, -2, -1, pos);
	lua_pop(L, 3);
	return 0;
}

int luax_insist(lua_State *L, int idx, const char *k)
{
	// Made absolute before anything is pushed, since the lua_setfield below would otherwise reach
	// a different slot. A value under k that is not a table is replaced by a new one.
	if (idx < 0 && idx > LUA_REGISTRYINDEX)
		idx = lua_gettop(L) + 1 + idx;
	lua_getfield(L, idx, k);
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setfield(L, idx, k);
	}
	return 1;
}

int luax_insistglobal(lua_State *L, const char *k)
{
	lua_getglobal(L, k);
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, k);
	}
	return 1;
}

int luax_insistvoze(lua_State *L, const char *k)
{
	luax_insistglobal(L, "voze");
	luax_insist(L, -1, k);
	// Overwrites the voze table's slot with the inner table, so exactly one value is left for the
	// caller.
	lua_replace(L, -2);
	return 1;
}

lua_State *luax_insistpinnedthread(lua_State *L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, "_voze_mainthread");
	if (lua_isnoneornil(L, -1))
	{
		lua_pop(L, 1);
		// Whichever coroutine calls first in a state is the one pinned, and later calls return it
		// whatever L they pass. The registry entry keeps the thread from being collected.
		lua_pushthread(L);
		lua_pushvalue(L, -1);
		lua_setfield(L, LUA_REGISTRYINDEX, "_voze_mainthread");
	}
	lua_State *thread = lua_tothread(L, -1);
	lua_pop(L, 1);
	return thread;
}

lua_State *luax_getpinnedthread(lua_State *L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, "_voze_mainthread");
	// Gives null when no thread has been pinned yet, because lua_tothread does so for nil; nothing
	// is created here.
	lua_State *thread = lua_tothread(L, -1);
	lua_pop(L, 1);
	return thread;
}

void luax_markworkerstate(lua_State *L)
{
	lua_pushboolean(L, 1);
	lua_setfield(L, LUA_REGISTRYINDEX, "_voze_thread_worker");
}

bool luax_isworkerstate(lua_State *L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, "_voze_thread_worker");
	bool worker = lua_toboolean(L, -1) != 0;
	lua_pop(L, 1);
	return worker;
}

int luax_getvoze(lua_State *L, const char *k)
{
	lua_getglobal(L, "voze");
	// Unlike luax_insistvoze this creates nothing. When voze does not exist, the nil already
	// pushed serves as the result, so there is one value either way.
	if (!lua_isnil(L, -1))
	{
		lua_getfield(L, -1, k);
		lua_replace(L, -2);
	}
	return 1;
}

int luax_insistregistry(lua_State *L, Registry r)
{
	switch (r)
	{
	case REGISTRY_MODULES:
		return luax_insistvoze(L, "_modules");
	case REGISTRY_OBJECTS:
		return luax_insist(L, LUA_REGISTRYINDEX, "_vozeobjects");
	default:
		return luaL_error(L, "Attempted to use invalid registry.");
	}
}

int luax_getregistry(lua_State *L, Registry r)
{
	switch (r)
	{
	case REGISTRY_MODULES:
		return luax_getvoze(L, "_modules");
	case REGISTRY_OBJECTS:
		lua_getfield(L, LUA_REGISTRYINDEX, "_vozeobjects");
		return 1;
	default:
		return luaL_error(L, "Attempted to use invalid registry.");
	}
}

int luax_getfunction(lua_State *L, const char *mod, const char *fn)
{
	lua_getglobal(L, "voze");
	if (lua_isnil(L, -1))
		return luaL_error(L, "Could not find global voze!");
	lua_getfield(L, -1, mod);
	if (lua_isnil(L, -1))
		return luaL_error(L, "Could not find voze.%s!", mod);
	lua_getfield(L, -1, fn);
	if (lua_isnil(L, -1))
		return luaL_error(L, "Could not find voze.%s.%s!", mod, fn);
	// The stack holds voze, the module table and the function; the two removals take out the lower
	// two and leave the function.
	lua_remove(L, -2);
	lua_remove(L, -2);
	return 0;
}

static int absindex(lua_State *L, int idx)
{
	if (idx < 0 && idx > LUA_REGISTRYINDEX)
		return lua_gettop(L) + 1 + idx;
	return idx;
}

int luax_convobj(lua_State *L, int idx, const char *mod, const char *fn)
{
	idx = absindex(L, idx);
	return luax_convobj(L, &idx, 1, mod, fn);
}

// A converter's own argument errors name '?' (it was called from C) and
// count its own arguments; they are the caller's arguments, so the error is
// raised again in the caller's name with the caller's argument number.
static int reraiseconverror(lua_State *L, const int idxs[], int n)
{
	const char *msg = lua_tostring(L, -1);
	if (msg != nullptr)
	{
		const char *bad = strstr(msg, "bad argument #");
		int inner = 0;
		int used = 0;
		// %n is not counted in sscanf's result, so used > 0 is what proves that the text up to the
		// opening parenthesis matched. For "bad argument #1 to '?' (number expected, got nil)",
		// inner is 1 and the reason starts at "number"; the closing parenthesis is cut off and the
		// error is raised for argument idxs[0].
		if (bad != nullptr && sscanf(bad, "bad argument #%d to '?' (%n", &inner, &used) == 1 && used > 0
			&& inner >= 1 && inner <= n)
		{
			std::string reason(bad + used);
			if (!reason.empty() && reason.back() == ')')
				reason.pop_back();
			return luaL_argerror(L, idxs[inner - 1], reason.c_str());
		}
	}
	return lua_error(L);
}

// The indexes must be absolute, because the function and its arguments are pushed before they are
// read. luax_assert_nilerror sees the converter's two results, and the first then replaces the
// argument at idxs[0], so the stack height is unchanged.
int luax_convobj(lua_State *L, const int idxs[], int n, const char *mod, const char *fn)
{
	// A missing argument is the caller's error; pushing it would push
	// whatever sits at that slot (the converter itself once it is pushed).
	for (int i = 0; i < n; i++)
		luaL_checkany(L, idxs[i]);
	luax_getfunction(L, mod, fn);
	for (int i = 0; i < n; i++)
		lua_pushvalue(L, idxs[i]);
	if (lua_pcall(L, n, 2, 0) != 0)
		return reraiseconverror(L, idxs, n);
	luax_assert_nilerror(L, -2);
	lua_pop(L, 1);
	if (n > 0)
		lua_replace(L, idxs[0]);
	else
		lua_pop(L, 1);
	return 0;
}

int luax_pconvobj(lua_State *L, int idx, const char *mod, const char *fn)
{
	idx = absindex(L, idx);
	return luax_pconvobj(L, &idx, 1, mod, fn);
}

// Returns lua_pcall's code and does not raise the converter's error: on failure the message is
// dropped and the argument stays as it was. A nil result counts as success and replaces the
// argument. A missing converter function still raises, through luax_getfunction.
int luax_pconvobj(lua_State *L, const int idxs[], int n, const char *mod, const char *fn)
{
	luax_getfunction(L, mod, fn);
	for (int i = 0; i < n; i++)
		lua_pushvalue(L, idxs[i]);
	int ret = lua_pcall(L, n, 1, 0);
	if (ret == 0 && n > 0)
		lua_replace(L, idxs[0]);
	else
		lua_pop(L, 1);
	return ret;
}

int luax_require(lua_State *L, const char *name)
{
	lua_getglobal(L, "require");
	lua_pushstring(L, name);
	lua_call(L, 1, 1);
	return 1;
}

size_t luax_objlen(lua_State *L, int ndx)
{
	return lua_objlen(L, ndx);
}

void luax_printstack(lua_State *L)
{
	for (int i = 1; i <= lua_gettop(L); i++)
		printf("%d - %s\n", i, luaL_typename(L, i));
}

void luax_rawnewtype(lua_State *L, Type type, Object *object)
{
	// Retained first: allocating the userdata may run the finalizer of an
	// older proxy of the same object, and that may be its last reference.
	object->retain();
	Proxy *u = (Proxy *) lua_newuserdata(L, sizeof(Proxy));
	u->object = object;
	u->type = type;
	u->tag = PROXY_TAG;

	const char *name = "Invalid";
	getTypeName(type, name);
	// A type not registered in this state gets a bare metatable here, so its proxy still has a
	// finalizer. Types without a known name share the one called "Invalid".
	if (luaL_newmetatable(L, name))
		setbasemethods(L, name);
	lua_setmetatable(L, -2);
}

void luax_pushtype(lua_State *L, Type type, Object *object)
{
	if (object == nullptr)
	{
		lua_pushnil(L);
		return;
	}

	lua_getfield(L, LUA_REGISTRYINDEX, "_vozeobjects");
	// Without the table of live proxies, the new proxy simply goes unrecorded, and pushing the
	// object again makes another one.
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		luax_rawnewtype(L, type, object);
		return;
	}

	lua_pushlightuserdata(L, object);
	lua_rawget(L, -2);
	// A proxy that was released by hand stays in the table while the game
	// holds it; the object (alive through another reference) gets a new one.
	Proxy *found = lua_type(L, -1) == LUA_TUSERDATA ? luax_toproxy(L, -1) : nullptr;
	if (found != nullptr && found->object == object)
	{
		lua_remove(L, -2);
		return;
	}
	lua_pop(L, 1);

	luax_rawnewtype(L, type, object);
	lua_pushlightuserdata(L, object);
	lua_pushvalue(L, -2);
	// The stack is now the table, the proxy, the address and a copy of the proxy, so -4 is the
	// table. The line after removes it and leaves the proxy as the result.
	lua_rawset(L, -4);
	lua_remove(L, -2);
}

// Types some of whose proxies were made unrecorded by luax_pushnewtype; only
// their proxies need recording where they escape.
static std::atomic<bool> unrecordedTypes[TYPE_MAX_ENUM];

void luax_pushnewtype(lua_State *L, Type type, Object *object)
{
	// Loading first avoids a write to shared memory on each push once the flag is set. The flag is
	// never cleared, so luax_recordproxy can skip types that were not pushed this way.
	if ((unsigned) type < TYPE_MAX_ENUM && !unrecordedTypes[type].load(std::memory_order_relaxed))
		unrecordedTypes[type].store(true, std::memory_order_relaxed);
	luax_rawnewtype(L, type, object);
}

void luax_recordproxy(lua_State *L, int idx)
{
	Proxy *p = luax_toproxy(L, idx);
	if (p == nullptr || p->object == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM
	    || !unrecordedTypes[p->type].load(std::memory_order_relaxed))
		return;
	// Resolved while the stack is still untouched; the pushes below would make a relative index
	// point elsewhere.
	if (idx < 0 && idx > LUA_REGISTRYINDEX)
		idx = lua_gettop(L) + idx + 1;
	lua_getfield(L, LUA_REGISTRYINDEX, "_vozeobjects");
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return;
	}
	lua_pushlightuserdata(L, p->object);
	lua_rawget(L, -2);
	Proxy *found = lua_type(L, -1) == LUA_TUSERDATA ? luax_toproxy(L, -1) : nullptr;
	bool recorded = found != nullptr && found->object == p->object;
	lua_pop(L, 1);
	// A valid record is kept. When an object has several proxies, the first one recorded is what
	// luax_pushtype returns, and a record whose proxy was released is replaced.
	if (!recorded)
	{
		lua_pushlightuserdata(L, p->object);
		lua_pushvalue(L, idx);
		lua_rawset(L, -3);
	}
	lua_pop(L, 1);
}

void luax_typerror_for(lua_State *L, int idx, Type expected)
{
	Proxy *p = luax_toproxy(L, idx);
	// A released proxy may well be of the expected type, so a type mismatch message would mislead;
	// the released error is raised instead.
	if (p != nullptr && p->object == nullptr)
		luax_releasederror(L);
	const char *name = "Invalid";
	getTypeName(expected, name);
	luax_typerror(L, idx, name);
	abort(); // luax_typerror raises; never reached
}

// idx is where the offending element sits on the stack, and arg is the argument the error blames.
// A string as third element might give "number expected for element 3, got string".
int luax_elementerror(lua_State *L, int idx, int arg, int element, const char *expected)
{
	const char *msg = lua_pushfstring(L, "%s expected for element %d, got %s", expected, element,
		luaL_typename(L, idx));
	return luaL_argerror(L, arg, msg);
}

int luax_fielderror(lua_State *L, int idx, int arg, const char *field, const char *expected)
{
	const char *msg = lua_pushfstring(L, "%s expected for field '%s', got %s", expected, field,
		luaL_typename(L, idx));
	return luaL_argerror(L, arg, msg);
}

lua_Number luax_checknumberelement(lua_State *L, int idx, int arg, int element)
{
	// Strings that convert to numbers are accepted here, while luax_checktypeelement insists on
	// the exact Lua type.
	if (!lua_isnumber(L, idx))
		luax_elementerror(L, idx, arg, element, "number");
	return lua_tonumber(L, idx);
}

void luax_checktypeelement(lua_State *L, int idx, int arg, int element, int luatype)
{
	if (lua_type(L, idx) != luatype)
		luax_elementerror(L, idx, arg, element, lua_typename(L, luatype));
}

void luax_typeelementerror_for(lua_State *L, int idx, int arg, int element, Type expected)
{
	const char *name = "Invalid";
	getTypeName(expected, name);
	luax_elementerror(L, idx, arg, element, name);
}

Type luax_type(lua_State *L, int idx)
{
	// INVALID_ID stays in place when the value has no string form, and it is also the starting
	// value when the name is looked up.
	Type t = INVALID_ID;
	const char *name = lua_tostring(L, idx);
	if (name != nullptr)
		getTypeName(name, t);
	return t;
}

int luax_typerror(lua_State *L, int narg, const char *tname)
{
	int argtype = lua_type(L, narg);
	const char *argtname = nullptr;

	// Ask the value for its own type name when it is an engine-looking object.
	if (argtype == LUA_TUSERDATA && luaL_getmetafield(L, narg, "type"))
	{
		lua_pushvalue(L, narg);
		if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
		{
			argtname = lua_tostring(L, -1);
			Type t;
			// The name is used just when it belongs to a known engine type; a foreign userdata
			// with its own "type" function falls back to the plain Lua type name. The string is
			// left on the stack, which keeps argtname valid until the message is built.
			if (!getTypeName(argtname, t))
				argtname = nullptr;
		}
	}

	if (argtname == nullptr)
		argtname = lua_typename(L, argtype);

	const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, argtname);
	return luaL_argerror(L, narg, msg);
}

} // voze

// With a name, a new table replaces any global of that name and is left on the stack. With a null
// name, the functions go into the table already on top.
extern "C" void luax_register(lua_State *L, const char *name, const luaL_Reg *l)
{
	if (name != nullptr)
	{
		lua_newtable(L);
		voze::luax_setfuncs(L, l);
		lua_pushvalue(L, -1);
		lua_setglobal(L, name);
	}
	else
		voze::luax_setfuncs(L, l);
}

// Gives C callers an unmangled name for the function in the namespace.
extern "C" int luax_c_insistglobal(lua_State *L, const char *k)
{
	return voze::luax_insistglobal(L, k);
}
