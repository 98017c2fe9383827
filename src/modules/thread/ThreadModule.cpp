/*
 * Creates the thread module's objects; getChannel goes to Channel's process-wide registry, while
 * newChannel makes an unnamed channel.
 */
#include "modules/thread/ThreadModule.h"

namespace voze
{
namespace thread
{

LuaThread *ThreadModule::newThread(const std::string &name, Data *data)
{
	return new LuaThread(name, data);
}

Channel *ThreadModule::newChannel()
{
	return new Channel();
}

Channel *ThreadModule::getChannel(const std::string &name)
{
	return Channel::getChannel(name);
}

} // thread
} // voze
