#include "modules/thread/Channel.h"
#include "common/Exception.h"

#include <map>
#include <mutex>

namespace voze
{
namespace thread
{

namespace
{

// Named channels by name. Entries are weak: a channel removes itself when
// destroyed.
// Recursive: creating or destroying a channel while holding it enters again.
std::recursive_mutex &registryMutex()
{
	static std::recursive_mutex m;
	return m;
}

std::map<std::string, Channel *> &namedChannels()
{
	static std::map<std::string, Channel *> m;
	return m;
}

} // anonymous namespace

Channel::Channel() : Channel(std::string(), false) {}

Channel::Channel(const std::string &name, bool named)
	: named(named)
	, name(name)
	, sent(0)
	, received(0)
	, selfRetained(false)
	, atomicDepth(0)
	, atomicOwner(0)
	, waiters(0)
{
}

Channel::~Channel()
{
	if (named)
	{
		std::lock_guard<std::recursive_mutex> lock(registryMutex());
		// A new channel may already have taken the name while this one was
		// on its way out.
		auto it = namedChannels().find(name);
		if (it != namedChannels().end() && it->second == this)
			namedChannels().erase(it);
	}
}

Channel *Channel::getChannel(const std::string &name)
{
	std::lock_guard<std::recursive_mutex> lock(registryMutex());
	auto &channels = namedChannels();
	auto it = channels.find(name);
	// A channel whose last reference is being released on another thread
	// is not handed out; its name goes to a new channel.
	if (it != channels.end() && it->second->retainIfAlive())
		return it->second;

	Channel *c = new Channel(name, true);
	channels[name] = c;
	return c;
}

void Channel::checkMayBlock(const char *what) const
{
	if (inAtomic())
		throw Exception("Channel:%s would wait for ever inside performAtomic (the channel stays locked); use %s instead.",
		                what, what[0] == 'd' ? "pop" : "push");
}

void Channel::releaseSelf()
{
	if (selfRetained)
	{
		selfRetained = false;
		release();
	}
}

void Channel::supply(const Variant &v)
{
	checkMayBlock("supply");
	std::unique_lock<std::mutex> lock(mutex);
	uint64_t id = pushLocked(v);
	while (received < id)
	{
		waiters++;
		cond.wait(lock);
		waiters--;
	}
}

void Channel::demand(Variant *v)
{
	if (inAtomic())
	{
		// Only a value already there can be taken without waiting.
		if (popLocked(v))
			return;
		checkMayBlock("demand");
	}
	std::unique_lock<std::mutex> lock(mutex);
	while (!popLocked(v))
	{
		waiters++;
		cond.wait(lock);
		waiters--;
	}
}

bool Channel::peek(Variant *v)
{
	Guard g(*this);
	if (queue.empty())
		return false;
	*v = queue.front();
	return true;
}

int Channel::getCount()
{
	Guard g(*this);
	return (int) queue.size();
}

void Channel::clear()
{
	Guard g(*this);
	if (queue.empty())
		return;
	queue.clear();
	received = sent;
	wake();
	releaseSelf();
}

void Channel::Ring::grow()
{
	std::vector<Variant> bigger(slots.empty() ? 16 : slots.size() * 2);
	for (size_t i = 0; i < count; i++)
		bigger[i] = std::move(slots[(head + i) & (slots.size() - 1)]);
	slots.swap(bigger);
	head = 0;
}

void Channel::Ring::drained()
{
	head = 0;
	// After a large burst the memory goes back; a queue of ordinary size
	// keeps its slots for the next values.
	if (slots.size() > 65536)
		std::vector<Variant>().swap(slots);
}

void Channel::Ring::clear()
{
	for (size_t i = 0; i < count; i++)
		slots[(head + i) & (slots.size() - 1)] = Variant::nil();
	count = 0;
	drained();
}

void Channel::beginAtomic()
{
	if (inAtomic())
	{
		atomicDepth++;
		return;
	}
	mutex.lock();
	atomicDepth = 1;
	atomicOwner.store(SDL_ThreadID(), std::memory_order_relaxed);
}

void Channel::endAtomic()
{
	if (--atomicDepth > 0)
		return;
	atomicOwner.store(0, std::memory_order_relaxed);
	mutex.unlock();
}

} // thread
} // voze

