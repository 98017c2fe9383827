/*
 * Runs a Lua chunk on its own thread in a fresh Lua state. start stores the arguments, notes the
 * current run and registers the thread; threadFunction then loads the modules, runs the code and
 * records an error, which onError announces to the game as an event. The set of running threads is
 * shared under its own mutex, and the run counter tells workers of an ended run from current ones.
 */
#include "modules/thread/LuaThread.h"
#include "modules/event/Event.h"

#include <atomic>
#include <mutex>
#include <set>

namespace voze
{
namespace thread
{

namespace
{

// Started threads that have not finished; each holds a reference while here.
std::mutex &runningMutex()
{
	static std::mutex m;
	return m;
}

std::set<LuaThread *> &runningThreads()
{
	static std::set<LuaThread *> s;
	return s;
}

std::atomic<unsigned> currentRun(0);

// The error value as text, the way tostring shows it.
std::string errorText(lua_State *L, int idx)
{
	size_t len = 0;
	if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER)
	{
		const char *s = lua_tolstring(L, idx, &len);
		return std::string(s, len);
	}
	lua_getglobal(L, "tostring");
	// Pushing tostring shifted relative indices by one, so -1 becomes -2; an absolute index still
	// fits.
	lua_pushvalue(L, idx < 0 ? idx - 1 : idx);
	if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1))
	{
		const char *s = lua_tolstring(L, -1, &len);
		return std::string(s, len);
	}
	return "(error object is not a string)";
}

} // anonymous namespace

LuaThread::LuaThread(const std::string &name, Data *code) : code(code), name(name), run(0)
{
	threadName = name;
}

LuaThread::~LuaThread() {}

bool LuaThread::start(const std::vector<Variant> &newArgs)
{
	// Checked before args is touched, because a running worker reads it on its own thread.
	if (isRunning())
		return false;
	args = newArgs;
	run = currentRun.load();

	{
		// Registered before the thread exists, so a worker that finishes at once still finds its
		// entry to erase.
		std::lock_guard<std::mutex> lock(runningMutex());
		retain();
		runningThreads().insert(this);
	}
	if (!Threadable::start())
	{
		std::lock_guard<std::mutex> lock(runningMutex());
		if (runningThreads().erase(this) > 0)
			release();
		return false;
	}
	return true;
}

void LuaThread::threadFunction()
{
	{
		Lock lock(errorMutex);
		error.clear();
	}

	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	if (lua_CFunction openVoze = luax_getvozeopener())
		luax_preload(L, openVoze, "voze");

	// insistRunGuard gives a marked state no guard, so closing this state does not call endRun.
	luax_markworkerstate(L);

	std::string err;
	lua_getglobal(L, "require");
	lua_pushstring(L, "voze");
	if (lua_pcall(L, 1, 0, 0) != 0)
		err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "could not load voze";

	for (const char *mod : { "voze.thread", "voze.filesystem" })
	{
		// Stopping at the first failure keeps its message in err and skips the worker's code
		// below.
		if (!err.empty())
			break;
		lua_getglobal(L, "require");
		lua_pushstring(L, mod);
		if (lua_pcall(L, 1, 0, 0) != 0)
			err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "could not load a module";
	}

	if (err.empty())
	{
		if (luaL_loadbuffer(L, (const char *) code->getData(), code->getSize(), name.c_str()) != 0)
			err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
		else
		{
			int nargs = (int) args.size();
			luaL_checkstack(L, nargs, "too many thread arguments");
			for (const Variant &v : args)
				v.toLua(L);
			// The values are on the Lua stack now; the copies need not last as long as the script
			// runs.
			args.clear();
			if (lua_pcall(L, nargs, 0, 0) != 0)
			{
				err = errorText(L, -1);
			}
		}
	}

	// err is a copy of the message, so it outlives the state closed here.
	lua_close(L);

	if (!err.empty())
	{
		{
			Lock lock(errorMutex);
			error = err;
		}
		onError();
	}

	// Unregistering comes last, so getRunningCount includes this worker until its state is closed
	// and its error announced.
	std::lock_guard<std::mutex> lock(runningMutex());
	if (runningThreads().erase(this) > 0)
		// The thread itself still holds a reference until its runner returns.
		release();
}

void LuaThread::onError()
{
	// A thread started in run 0 stays silent once endRun has moved the counter to 1; getError
	// still has the message.
	if (run != currentRun.load())
		return;
	// The game's state may be closing on the main thread right now, taking
	// the event module with it.
	StrongRef<event::Event> ev((event::Event *) Module::retainInstance(Module::M_EVENT), StrongRef<event::Event>::ACQUIRE);
	if (ev.get() == nullptr)
		return;
	std::vector<Variant> vargs;
	Proxy p = { THREAD_THREAD_ID, this, PROXY_TAG };
	vargs.emplace_back(THREAD_THREAD_ID, &p);
	std::string msg;
	{
		// The message is copied under the lock, which is free again before the event is pushed.
		Lock lock(errorMutex);
		msg = error;
	}
	vargs.emplace_back(msg.data(), msg.size());
	event::Message *m = new event::Message("threaderror", vargs);
	ev->push(m);
	m->release();
}

std::string LuaThread::getError()
{
	Lock lock(errorMutex);
	return error;
}

int LuaThread::getRunningCount()
{
	std::lock_guard<std::mutex> lock(runningMutex());
	return (int) runningThreads().size();
}

void LuaThread::endRun()
{
	currentRun++;
}

} // thread
} // voze
