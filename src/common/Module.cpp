#include "common/Module.h"
#include "common/Exception.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace voze
{

namespace
{

// Worker threads open modules in their own Lua states, so the registry is
// locked (the instances themselves are shared).
std::mutex &registryMutex()
{
	static std::mutex m;
	return m;
}

typedef std::map<std::string, Module *> ModuleRegistry;
ModuleRegistry *registry = nullptr;
// Read without the lock on every wrapper call (the lookup is on hot paths
// such as the main loop); written under it.
std::atomic<Module *> instances[Module::M_MAX_ENUM] = {};

ModuleRegistry &registryInstance()
{
	if (registry == nullptr)
		registry = new ModuleRegistry;
	return *registry;
}

void freeEmptyRegistry()
{
	if (registry != nullptr && registry->empty())
	{
		delete registry;
		registry = nullptr;
	}
}

} // anonymous namespace

Module::~Module()
{
	std::lock_guard<std::mutex> lock(registryMutex());
	ModuleRegistry &reg = registryInstance();
	for (auto it = reg.begin(); it != reg.end(); ++it)
	{
		if (it->second == this)
		{
			reg.erase(it);
			break;
		}
	}
	for (int i = 0; i < M_MAX_ENUM; i++)
		if (instances[i].load() == this)
			instances[i].store(nullptr);
	freeEmptyRegistry();
}

void Module::registerInstance(Module *instance)
{
	if (instance == nullptr)
		throw Exception("Module instance is null");

	std::lock_guard<std::mutex> lock(registryMutex());
	std::string name(instance->getName());
	ModuleRegistry &reg = registryInstance();

	auto it = reg.find(name);
	if (it != reg.end())
	{
		if (it->second == instance)
			return;
		throw Exception("Module %s already registered!", instance->getName());
	}
	reg.insert(std::make_pair(name, instance));

	ModuleType type = instance->getModuleType();
	if (instances[type] != nullptr)
		printf("Warning: overwriting module instance %s with new instance %s\n",
		       instances[type].load()->getName(), instance->getName());
	instances[type] = instance;
}

Module *Module::getInstance(const std::string &name)
{
	std::lock_guard<std::mutex> lock(registryMutex());
	if (registry == nullptr)
		return nullptr;
	auto it = registry->find(name);
	return it == registry->end() ? nullptr : it->second;
}

Module *Module::getInstanceOfKind(ModuleType type)
{
	return instances[type].load(std::memory_order_acquire);
}

Module *Module::retainInstance(ModuleType type)
{
	if (type >= M_MAX_ENUM)
		return nullptr;
	// Under the registry lock the instance cannot finish its destructor (the
	// base destructor takes the lock), so the pointer stays valid for the
	// reference-count check.
	std::lock_guard<std::mutex> lock(registryMutex());
	Module *m = instances[type].load();
	return m != nullptr && m->retainIfAlive() ? m : nullptr;
}

namespace
{
std::recursive_mutex &openMutex()
{
	static std::recursive_mutex m;
	return m;
}
} // anonymous namespace

Module::OpenLock::OpenLock()
{
	openMutex().lock();
}

Module::OpenLock::~OpenLock()
{
	openMutex().unlock();
}

Module *Module::retainOrAwaitInstance(ModuleType type)
{
	for (;;)
	{
		if (Module *m = retainInstance(type))
			return m;
		{
			std::lock_guard<std::mutex> lock(registryMutex());
			if (instances[type].load() == nullptr)
				return nullptr;
		}
		// The instance's last reference is gone and its destructor runs on
		// another thread; the registry entry goes at its very end.
		std::this_thread::yield();
	}
}

} // voze
