#pragma once

// Helpers that every Lua wrapper uses: argument checks, pushing engine objects
// as proxies, registering object types and modules, and turning engine
// exceptions into Lua errors at the wrapper boundary.

#include "common/Module.h"
#include "common/Object.h"
#include "common/types.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace voze
{

class Module;
class Reference;

// The Lua-side record of an engine object. A proxy owns one reference.
// The tag is written only when the engine makes a proxy: together with the
// exact userdata size it tells engine proxies from foreign userdata (sockets,
// io files), which are never taken apart as proxies.
struct Proxy
{
	Type type;
	Object *object;
	uint64_t tag;
};

const uint64_t PROXY_TAG = 0x566f7a6550727879ull;

// The FFI fast paths of embedded chunks read a proxy as
// struct { uint32_t type; void *object; } to refuse released ones.
static_assert(sizeof(Type) == 4 && offsetof(Proxy, object) == (alignof(void *) > 4 ? alignof(void *) : 4),
              "Proxy layout as the embedded Lua chunks declare it");

struct WrappedModule
{
	Module *module;
	const char *name;
	Type type;
	const luaL_Reg *functions;
	const lua_CFunction *types;
};

enum Registry
{
	REGISTRY_MODULES = 0,
	REGISTRY_OBJECTS
};

// Booleans and strings.
bool luax_toboolean(lua_State *L, int idx);
void luax_pushboolean(lua_State *L, bool b);
bool luax_optboolean(lua_State *L, int idx, bool b);
std::string luax_tostring(lua_State *L, int idx);
std::string luax_checkstring(lua_State *L, int idx);
void luax_pushstring(lua_State *L, const std::string &str);
bool luax_boolflag(lua_State *L, int table_index, const char *key, bool defaultValue);
int luax_intflag(lua_State *L, int table_index, const char *key, int defaultValue);

// Lua numbers that become an index, a count or a size: the integer part
// (toward zero) of the number argument, which must lie in min..max. NaN,
// infinities and numbers outside give the argument error quoting the number:
// "bad argument #2 to 'getPoint' (integer between -2147483647 and 2147483647
// expected, got 2147483648)".
int luax_checkint(lua_State *L, int idx, int min = INT_MIN, int max = INT_MAX);
int luax_optint(lua_State *L, int idx, int def, int min = INT_MIN, int max = INT_MAX);
// A 1-based index argument as the 0-based index. Every int that the result
// can hold is accepted: 0 and negative indices are left for the engine to
// refuse with its own message.
int luax_checkindex(lua_State *L, int idx);
// As luax_checkindex; nil or none gives the 1-based default def.
int luax_optindex(lua_State *L, int idx, int def);
// The same check for a number that is no argument of its own (a table
// element, say): false when n has no integer part in min..max.
bool luax_intinrange(lua_Number n, int min, int max);
// The field key of the table argument arg (at stack index tableidx) as such
// an integer; def when the field is nil. Anything but a number in range is
// the argument error naming the field.
int luax_intfield(lua_State *L, int tableidx, int arg, const char *key, int def, int min = INT_MIN,
                  int max = INT_MAX);

// Argument assertions.
int luax_assert_argc(lua_State *L, int min);
int luax_assert_argc(lua_State *L, int min, int max);
int luax_assert_function(lua_State *L, int idx);
int luax_assert_nilerror(lua_State *L, int idx);

// Checks of a value taken out of a table argument (at idx, usually -1). An
// error blames the argument that holds the table and names the element:
// "bad argument #1 to 'setCanvas' (Canvas expected for element 2, got number)".
int luax_elementerror(lua_State *L, int idx, int arg, int element, const char *expected);
lua_Number luax_checknumberelement(lua_State *L, int idx, int arg, int element);
void luax_checktypeelement(lua_State *L, int idx, int arg, int element, int luatype);
// The same for a named field: "string expected for field 'fullscreentype', got number".
int luax_fielderror(lua_State *L, int idx, int arg, const char *field, const char *expected);

// Tables, globals and registries.
int luax_register_module(lua_State *L, const WrappedModule &m);
int luax_preload(lua_State *L, lua_CFunction f, const char *name);
// The function that opens the voze table, registered by the program layer
// when it opens it; a new Lua state (a worker thread's) preloads it as "voze".
// Null before the table was first opened.
void luax_setvozeopener(lua_CFunction f);
lua_CFunction luax_getvozeopener();
int luax_register_type(lua_State *L, Type type, const char *name, ...);
void luax_setfuncs(lua_State *L, const luaL_Reg *l);
void luax_gettypemetatable(lua_State *L, Type type);
int luax_table_insert(lua_State *L, int tindex, int vindex, int pos);
int luax_register_searcher(lua_State *L, lua_CFunction f, int pos);
int luax_insist(lua_State *L, int idx, const char *k);
int luax_insistglobal(lua_State *L, const char *k);
int luax_insistvoze(lua_State *L, const char *k);
lua_State *luax_insistpinnedthread(lua_State *L);
lua_State *luax_getpinnedthread(lua_State *L);
// A worker thread's state (voze.thread) is marked as such; closing it does
// not end the game's run, and objects bound to a state never reach it.
void luax_markworkerstate(lua_State *L);
bool luax_isworkerstate(lua_State *L);
int luax_getvoze(lua_State *L, const char *k);
int luax_insistregistry(lua_State *L, Registry r);
int luax_getregistry(lua_State *L, Registry r);
int luax_getfunction(lua_State *L, const char *module, const char *function);
int luax_convobj(lua_State *L, int idx, const char *module, const char *function);
int luax_convobj(lua_State *L, const int idxs[], int n, const char *module, const char *function);
int luax_pconvobj(lua_State *L, int idx, const char *module, const char *function);
int luax_pconvobj(lua_State *L, const int idxs[], int n, const char *module, const char *function);
int luax_require(lua_State *L, const char *name);
size_t luax_objlen(lua_State *L, int ndx);
void luax_printstack(lua_State *L);

// The engine's own hidden userdata (a guard kept in the registry): the block
// at idx when it is a full userdata of that size whose metatable is the one
// registered under mtname, else null. Their finalizers can be reached by hand
// through the debug library, with anything.
void *luax_toownudata(lua_State *L, int idx, size_t size, const char *mtname);

// Engine objects.
// The proxy at idx (or null when idx holds no engine proxy). Inline: every
// argument check of every wrapper goes through it.
inline Proxy *luax_toproxy(lua_State *L, int idx)
{
	Proxy *p = (Proxy *) lua_touserdata(L, idx);
	// objlen is 0 for light userdata, so only a full userdata of a proxy's
	// size is read.
	if (p == nullptr || lua_objlen(L, idx) != sizeof(Proxy) || p->tag != PROXY_TAG)
		return nullptr;
	return p;
}

void luax_rawnewtype(lua_State *L, Type type, Object *object);
void luax_pushtype(lua_State *L, Type type, Object *object);
template <typename T>
void luax_pushtype(lua_State *L, Type type, StrongRef<T> &object)
{
	luax_pushtype(L, type, (Object *) object.get());
}
bool luax_isproxy(lua_State *L, int idx);
// For objects just made, of which no proxy can exist yet, that games make by
// the thousand per frame (Quads): a new proxy that is not recorded in
// "_vozeobjects", which saves the table's insertion and its weak-entry work
// in the collector. Its identity then rests on luax_recordproxy, which every
// place that keeps such an object where Lua can get it back (channels and
// events through Variant, ParticleSystem:setQuads) calls on the proxy it
// was given, so a later push finds that same proxy.
void luax_pushnewtype(lua_State *L, Type type, Object *object);
void luax_recordproxy(lua_State *L, int idx);

inline bool luax_istype(lua_State *L, int idx, Type type)
{
	Proxy *p = luax_toproxy(L, idx);
	return p != nullptr && p->type > INVALID_ID && p->type < TYPE_MAX_ENUM && typeFlags[p->type][type];
}
Type luax_type(lua_State *L, int idx);
int luax_typerror(lua_State *L, int narg, const char *tname);

template <typename T>
T *luax_totype(lua_State *L, int idx, Type /*type*/)
{
	Proxy *p = luax_toproxy(L, idx);
	if (p == nullptr || p->object == nullptr)
		return nullptr;
	return (T *) p->object;
}

// The error for a proxy whose reference was already given up (its __gc was
// called by hand, or it came back from a finalizer that ran).
extern const char *const RELEASED_OBJECT_ERROR;
[[noreturn]] void luax_releasederror(lua_State *L);

// True for an engine proxy whose object was released.
inline bool luax_isreleased(lua_State *L, int idx)
{
	Proxy *p = luax_toproxy(L, idx);
	return p != nullptr && p->object == nullptr;
}

// Raises the type error, or the released-object error for a released proxy.
[[noreturn]] void luax_typerror_for(lua_State *L, int idx, Type expected);

// Every argument check of an engine object comes here: a released proxy
// fails like a value of the wrong type (one load and compare more).
template <typename T>
T *luax_checktype(lua_State *L, int idx, Type type)
{
	Proxy *p = luax_toproxy(L, idx);
	if (p == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM || !typeFlags[p->type][type] ||
	    p->object == nullptr)
		luax_typerror_for(L, idx, type);
	return (T *) p->object;
}

// luax_checktype for a table element (see luax_elementerror).
void luax_typeelementerror_for(lua_State *L, int idx, int arg, int element, Type expected);
template <typename T>
T *luax_checktypeelement(lua_State *L, int idx, int arg, int element, Type type)
{
	Proxy *p = luax_toproxy(L, idx);
	if (p == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM || !typeFlags[p->type][type])
		luax_typeelementerror_for(L, idx, arg, element, type);
	return luax_checktype<T>(L, idx, type);
}

template <typename T>
T *luax_getmodule(lua_State *L, Type type)
{
	const char *name = "Invalid";
	getTypeName(type, name);

	luax_getregistry(L, REGISTRY_MODULES);
	if (!lua_istable(L, -1))
		luaL_error(L, "Tried to get nonexistant module %s.", name);
	lua_getfield(L, -1, name);

	if (!lua_isuserdata(L, -1))
		luaL_error(L, "Tried to get nonexistant module %s.", name);

	Proxy *u = luax_toproxy(L, -1);
	if (u == nullptr || (unsigned) u->type >= TYPE_MAX_ENUM || !typeFlags[u->type][type])
		luaL_error(L, "Incorrect module %s", name);
	if (u->object == nullptr)
		luax_releasederror(L);

	lua_pop(L, 2);
	return (T *) u->object;
}

// The first half of every module's opening function: the process's instance
// of that kind, retained, or a new one made by create() (whose exceptions
// become Lua errors). The caller hands the reference to luax_register_module.
// Safe from any thread: workers that open the same module at once share one
// instance, and an instance being destroyed elsewhere is never revived.
template <typename T, typename Create>
T *luax_instancemodule(lua_State *L, Module::ModuleType kind, const Create &create)
{
	T *inst = nullptr;
	std::string error;
	{
		Module::OpenLock lock;
		inst = (T *) Module::retainOrAwaitInstance(kind);
		if (inst == nullptr)
		{
			try
			{
				inst = create();
				Module::registerInstance(inst);
			}
			catch (const std::exception &e)
			{
				error = e.what();
				if (inst != nullptr)
					inst->release();
				inst = nullptr;
			}
		}
	}
	if (inst == nullptr)
		luaL_error(L, "%s", error.c_str());
	return inst;
}

// Runs func and turns any std::exception it throws into a Lua error with the
// exception's message. The Lua error is raised outside the catch block, so no
// C++ exception ever unwinds through the Lua library.
template <typename T>
int luax_catchexcept(lua_State *L, const T &func)
{
	bool failed = false;
	try
	{
		func();
	}
	catch (const std::exception &e)
	{
		failed = true;
		lua_pushstring(L, e.what());
	}
	if (failed)
		return luaL_error(L, "%s", lua_tostring(L, -1));
	return 0;
}

// Like luax_catchexcept, but calls finallyfunc(failed) before any error is raised.
template <typename T, typename F>
int luax_catchexcept(lua_State *L, const T &func, const F &finallyfunc)
{
	bool failed = false;
	try
	{
		func();
	}
	catch (const std::exception &e)
	{
		failed = true;
		lua_pushstring(L, e.what());
	}
	finallyfunc(failed);
	if (failed)
		return luaL_error(L, "%s", lua_tostring(L, -1));
	return 0;
}

} // voze

// C linkage helpers for the networking libraries' C cores.
extern "C" {
void luax_register(lua_State *L, const char *name, const luaL_Reg *l);
int luax_c_insistglobal(lua_State *L, const char *k);
}
