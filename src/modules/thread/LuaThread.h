#pragma once

#include "common/Data.h"
#include "common/Variant.h"
#include "modules/thread/threads.h"

#include <string>
#include <vector>

namespace voze
{
namespace thread
{

// Lua code running on its own thread in its own Lua state.
class LuaThread : public Threadable
{
public:
	LuaThread(const std::string &name, Data *code);
	~LuaThread() override;

	void threadFunction() override;

	// False when already running (the arguments are then left alone).
	bool start(const std::vector<Variant> &args);

	// The last run's error message ("" when none).
	std::string getError();

	// Workers whose function has not returned yet, in any run.
	static int getRunningCount();

	// The game's run is ending: its workers go on detached with their own
	// states, and their errors are no longer announced (the "threaderror"
	// event would reach the next run, which never knew them).
	static void endRun();

private:
	void onError();

	StrongRef<Data> code;
	std::string name;
	std::vector<Variant> args;
	// The run this thread was last started in.
	unsigned run;

	MutexRef errorMutex;
	std::string error;
};

} // thread
} // voze
