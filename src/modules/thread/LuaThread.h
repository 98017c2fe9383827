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

	// Waits for every worker thread of the process (the game's run is
	// ending; their channels were closed first, so blocked ones wake up).
	static void waitAll();

private:
	void onError();

	StrongRef<Data> code;
	std::string name;
	std::vector<Variant> args;

	MutexRef errorMutex;
	std::string error;
};

} // thread
} // voze
