#include "modules/thread/Channel.h"
#include "common/Exception.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace voze
{
namespace thread
{

namespace
{

// Named channels by name, and every live channel (for closeAll). Entries are
// weak: a channel removes itself when destroyed.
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

std::set<Channel *> &liveChannels()
{
	static std::set<Channel *> s;
	return s;
}

// While a run ends, channels that its workers still create are born closed,
// so a worker cannot slip past closeAll by making a channel after it.
bool runEnding = false;

} // anonymous namespace

Channel::Channel() : Channel(std::string())
{
	named = false;
}

Channel::Channel(const std::string &name)
	: named(true)
	, name(name)
	, sent(0)
	, received(0)
	, closed(false)
	, selfRetained(false)
	, atomicDepth(0)
	, atomicOwner(0)
{
	std::lock_guard<std::recursive_mutex> lock(registryMutex());
	liveChannels().insert(this);
	closed = runEnding;
}

Channel::~Channel()
{
	std::lock_guard<std::recursive_mutex> lock(registryMutex());
	liveChannels().erase(this);
	if (named)
	{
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
	if (it != channels.end() && !it->second->closed && it->second->retainIfAlive())
		return it->second;

	Channel *c = new Channel(name);
	channels[name] = c;
	return c;
}

void Channel::checkOpen() const
{
	if (closed)
		throw Exception("Channel%s%s is closed: the game's run has ended.", named ? " " : "", name.c_str());
}

void Channel::checkMayBlock(const char *what) const
{
	if (atomicDepth > 0 && atomicOwner == SDL_ThreadID())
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

uint64_t Channel::push(const Variant &v)
{
	Lock lock(mutex);
	checkOpen();

	// A named channel with values keeps itself alive, so values left by a
	// thread that ends are there for the next getChannel of that name.
	if (named && queue.empty() && !selfRetained)
	{
		retain();
		selfRetained = true;
	}
	queue.push(v);
	cond->broadcast();
	return ++sent;
}

void Channel::supply(const Variant &v)
{
	Lock lock(mutex);
	checkMayBlock("supply");
	uint64_t id = push(v);
	while (received < id)
	{
		cond->wait(mutex);
		checkOpen();
	}
}

bool Channel::pop(Variant *v)
{
	Lock lock(mutex);
	checkOpen();
	if (queue.empty())
		return false;

	*v = std::move(queue.front());
	queue.pop();
	received++;
	cond->broadcast();
	if (named && queue.empty())
		releaseSelf();
	return true;
}

void Channel::demand(Variant *v)
{
	Lock lock(mutex);
	checkOpen();
	if (queue.empty())
		checkMayBlock("demand");
	while (!pop(v))
		cond->wait(mutex);
}

bool Channel::peek(Variant *v)
{
	Lock lock(mutex);
	checkOpen();
	if (queue.empty())
		return false;
	*v = queue.front();
	return true;
}

int Channel::getCount()
{
	Lock lock(mutex);
	return (int) queue.size();
}

void Channel::clear()
{
	Lock lock(mutex);
	if (queue.empty())
		return;
	while (!queue.empty())
		queue.pop();
	received = sent;
	cond->broadcast();
	releaseSelf();
}

void Channel::beginAtomic()
{
	mutex->lock();
	atomicDepth++;
	atomicOwner = SDL_ThreadID();
}

void Channel::endAtomic()
{
	atomicDepth--;
	mutex->unlock();
}

void Channel::close()
{
	{
		std::lock_guard<std::recursive_mutex> lock(registryMutex());
		if (named)
		{
			auto it = namedChannels().find(name);
			if (it != namedChannels().end() && it->second == this)
				namedChannels().erase(it);
		}
	}
	Lock lock(mutex);
	closed = true;
	while (!queue.empty())
		queue.pop();
	received = sent;
	cond->broadcast();
	releaseSelf();
}

void Channel::closeAll()
{
	std::vector<Channel *> channels;
	{
		std::lock_guard<std::recursive_mutex> lock(registryMutex());
		runEnding = true;
		for (Channel *c : liveChannels())
			if (c->retainIfAlive())
				channels.push_back(c);
	}
	for (Channel *c : channels)
	{
		c->close();
		c->release();
	}
}

void Channel::reopenAll()
{
	std::lock_guard<std::recursive_mutex> lock(registryMutex());
	runEnding = false;
}

} // thread
} // voze

