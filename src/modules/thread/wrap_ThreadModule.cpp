/*
 * Binds thread and channel creation to Lua. luaopen_voze_thread supplies the module instance and
 * registers the functions, which reach it through instance(). Thread code passes through stack
 * index 1, where strings and files become data before the thread is built. Each object is pushed
 * to Lua and then released here.
 */
#include "modules/thread/ThreadModule.h"
#include "modules/thread/wrap_Thread.h"
#include "modules/filesystem/FileData.h"

namespace voze
{
namespace thread
{

#define instance() (Module::getInstance<ThreadModule>(Module::M_THREAD))

int w_newThread(lua_State *L)
{
	std::string name = "Thread code";

	if (lua_isstring(L, 1))
	{
		size_t slen = 0;
		// The length goes to memchr, so a zero byte in the code does not end the search. A
		// one-line "return 1" has 8 bytes and no line break, so it is taken as a file name.
		const char *s = lua_tolstring(L, 1, &slen);

		// Lua code: long, or with a line break. Anything else names a file.
		if (slen >= 1024 || memchr(s, '\n', slen))
		{
			lua_pushstring(L, "string");
			int idxs[] = { 1, 2 };
			luax_convobj(L, idxs, 2, "filesystem", "newFileData");
		}
		else
			luax_convobj(L, 1, "filesystem", "newFileData");
	}
	else if (luax_istype(L, 1, FILESYSTEM_FILE_ID))
		luax_convobj(L, 1, "filesystem", "newFileData");

	if (luax_istype(L, 1, FILESYSTEM_FILE_DATA_ID))
	{
		filesystem::FileData *fdata = luax_checktype<filesystem::FileData>(L, 1, FILESYSTEM_FILE_DATA_ID);
		// The @ tells Lua that the chunk name is a file name, which its error messages then show.
		name = std::string("@") + fdata->getFilename();
	}

	Data *data = luax_checktype<Data>(L, 1, DATA_ID);
	LuaThread *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newThread(name, data); });
	luax_pushtype(L, THREAD_THREAD_ID, t);
	// Drops the reference from newThread; the Lua object keeps its own.
	t->release();
	return 1;
}

int w_newChannel(lua_State *L)
{
	Channel *c = nullptr;
	luax_catchexcept(L, [&]() { c = instance()->newChannel(); });
	luax_pushtype(L, THREAD_CHANNEL_ID, c);
	c->release();
	return 1;
}

int w_getChannel(lua_State *L)
{
	std::string name = luax_checkstring(L, 1);
	Channel *c = nullptr;
	luax_catchexcept(L, [&]() { c = instance()->getChannel(name); });
	luax_pushtype(L, THREAD_CHANNEL_ID, c);
	c->release();
	return 1;
}

static const luaL_Reg functions[] = {
	{ "newThread", w_newThread },
	{ "newChannel", w_newChannel },
	{ "getChannel", w_getChannel },
	{ nullptr, nullptr }
};

static const lua_CFunction types[] = {
	luaopen_thread,
	luaopen_channel,
	nullptr
};

extern "C" int luaopen_voze_thread(lua_State *L)
{
	ThreadModule *inst = luax_instancemodule<ThreadModule>(L, Module::M_THREAD, [] { return new ThreadModule(); });
	luax_register_module(L, { inst, "thread", MODULE_ID, functions, types });
	insistRunGuard(L, "_voze_thread_runguard_open");
	return 1;
}

} // thread
} // voze
