#pragma once

#include "common/runtime.h"

namespace voze
{

// A strong reference to a Lua value, for engine objects that call back into
// Lua. It works through the pinned main thread, so it can be made and freed
// from any coroutine of the state.
class Reference
{
public:
	Reference();
	explicit Reference(lua_State *L); // references the value on top of L's stack
	~Reference();

	Reference(const Reference &) = delete;
	Reference &operator=(const Reference &) = delete;

	void ref(lua_State *L);
	void unref();
	void push(lua_State *L);

	lua_State *getPinnedL() const { return pinnedL; }

private:
	void getReferenceTable(lua_State *L);

	lua_State *pinnedL;
	int idx;
};

} // voze
