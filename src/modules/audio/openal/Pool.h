#pragma once

#include "common/Object.h"

#include <AL/al.h>

#include <atomic>
#include <map>
#include <mutex>
#include <queue>

namespace voze
{
namespace audio
{
namespace openal
{

class Source;

// The OpenAL source names, generated once and lent to playing Sources. Every
// operation holds the pool mutex for its whole run, so the refill thread
// never interleaves with a play, stop or seek issued from Lua.
//
// Sources keep the pool alive by reference, so a Source that outlives the
// audio module still finds a (closed) pool to talk to.
class Pool : public Object
{
public:
	static const int MAX_SOURCES = 64;

	// Throws when the platform grants fewer than 4 sources.
	Pool();
	~Pool() override;

	bool play(Source *source, ALuint &name);
	void stop();
	void stop(Source *source);
	void pause();
	void pause(Source *source);
	void resume();
	void resume(Source *source);
	void rewind();
	void rewind(Source *source);
	void softRewind(Source *source);
	void seek(Source *source, float offset, void *unit);
	float tell(Source *source, void *unit);
	double getDuration(Source *source, void *unit);

	// One turn of the refill thread: refills streams, reclaims finished sources.
	void update();

	int getSourceCount() const;
	int getMaxSources() const { return generatedCount; }

	// While suspended (no context current) nothing touches OpenAL sources.
	void suspend();
	void unsuspend();
	bool isSuspended() const { return suspended; }

	// The module is gone: stops everything and lends no more names.
	void close();

	// Runs f with the pool mutex held.
	template <typename F>
	void locked(const F &f)
	{
		std::lock_guard<std::mutex> lock(mutex);
		f();
	}

private:

	ALuint sourceNames[MAX_SOURCES];
	int generatedCount = 0;
	std::queue<ALuint> freeNames;
	std::map<Source *, ALuint> activeSources;
	mutable std::mutex mutex;
	std::atomic<bool> suspended{false};
	bool closed = false;
};

} // openal
} // audio
} // voze
