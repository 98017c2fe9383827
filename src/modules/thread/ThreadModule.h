#pragma once

#include "common/Module.h"
#include "modules/thread/Channel.h"
#include "modules/thread/LuaThread.h"

namespace voze
{
namespace thread
{

class ThreadModule : public Module
{
public:
	~ThreadModule() override {}

	ModuleType getModuleType() const override { return M_THREAD; }
	const char *getName() const override { return "voze.thread.sdl"; }

	// Each returns a new reference for the caller.
	LuaThread *newThread(const std::string &name, Data *data);
	Channel *newChannel();
	Channel *getChannel(const std::string &name);
};

} // thread
} // voze
