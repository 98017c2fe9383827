/*
 * Lends a fixed set of OpenAL sources to the Sources that are playing. A name moves from freeNames
 * to activeSources on play, and back on stop, on close or when update finds the source finished.
 * While a Source is in the map the pool holds a reference to it, dropped after the mutex is let
 * go. The Atomic methods of Source are called from here with the mutex held.
 */
#include "modules/audio/openal/Pool.h"
#include "modules/audio/openal/Source.h"
#include "common/Exception.h"

#include <set>
#include <vector>

namespace voze
{
namespace audio
{
namespace openal
{

Pool::Pool()
{
	// Clears any older error so it isn't blamed on the first alGenSources.
	alGetError();
	for (int i = 0; i < MAX_SOURCES; i++)
	{
		// Generated one at a time, so a platform with fewer sources still yields a count: if the
		// 33rd call fails, generatedCount ends at 32.
		alGenSources(1, &sourceNames[i]);
		if (alGetError() != AL_NO_ERROR)
			break;
		generatedCount++;
	}

	if (generatedCount < 4)
	{
		if (generatedCount > 0)
			alDeleteSources(generatedCount, sourceNames);
		throw Exception("Could not generate sources.");
	}

	for (int i = 0; i < generatedCount; i++)
		freeNames.push(sourceNames[i]);
}

Pool::~Pool()
{
	close();
	alDeleteSources(generatedCount, sourceNames);
}

void Pool::close()
{
	std::vector<Source *> done;
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (auto &entry : activeSources)
		{
			entry.first->stopAtomic();
			// Stopped first, so the source is inactive and rewinding resets a stream's decoder
			// without starting playback again.
			entry.first->rewindAtomic();
			freeNames.push(entry.second);
			done.push_back(entry.first);
		}
		activeSources.clear();
		closed = true;
	}
	// Released outside the lock: a last reference runs the Source's destructor.
	for (Source *s : done)
		s->release();
}

bool Pool::play(Source *source, ALuint &name)
{
	std::lock_guard<std::mutex> lock(mutex);

	// A source already in the map keeps its name and isn't restarted.
	auto it = activeSources.find(source);
	if (it != activeSources.end())
	{
		name = it->second;
		return true;
	}
	if (freeNames.empty() || closed || suspended)
	{
		name = 0;
		return false;
	}

	name = freeNames.front();
	freeNames.pop();
	activeSources[source] = name;
	// Keeps the Source alive while it plays, even if its creator lets go of it.
	source->retain();
	return source->playAtomic(name);
}

void Pool::stop()
{
	std::vector<Source *> done;
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (auto &entry : activeSources)
		{
			entry.first->stopAtomic();
			entry.first->rewindAtomic();
			freeNames.push(entry.second);
			done.push_back(entry.first);
		}
		activeSources.clear();
	}
	for (Source *s : done)
		s->release();
}

// Doesn't rewind; Source::stop follows with softRewind.
void Pool::stop(Source *source)
{
	bool found = false;
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = activeSources.find(source);
		if (it != activeSources.end())
		{
			source->stopAtomic();
			freeNames.push(it->second);
			activeSources.erase(it);
			found = true;
		}
	}
	if (found)
		source->release();
}

void Pool::pause()
{
	std::lock_guard<std::mutex> lock(mutex);
	for (auto &entry : activeSources)
		entry.first->pauseAtomic();
}

void Pool::pause(Source *source)
{
	std::lock_guard<std::mutex> lock(mutex);
	if (activeSources.count(source))
		source->pauseAtomic();
}

void Pool::resume()
{
	std::lock_guard<std::mutex> lock(mutex);
	for (auto &entry : activeSources)
		entry.first->resumeAtomic();
}

void Pool::resume(Source *source)
{
	std::lock_guard<std::mutex> lock(mutex);
	if (activeSources.count(source))
		source->resumeAtomic();
}

void Pool::rewind()
{
	std::lock_guard<std::mutex> lock(mutex);
	for (auto &entry : activeSources)
		entry.first->rewindAtomic();
}

void Pool::rewind(Source *source)
{
	std::lock_guard<std::mutex> lock(mutex);
	// No membership test here, so an inactive stream has its decoder rewound too.
	source->rewindAtomic();
}

void Pool::softRewind(Source *source)
{
	std::lock_guard<std::mutex> lock(mutex);
	source->rewindAtomic();
}

void Pool::seek(Source *source, float offset, void *unit)
{
	std::lock_guard<std::mutex> lock(mutex);
	source->seekAtomic(offset, unit);
}

float Pool::tell(Source *source, void *unit)
{
	std::lock_guard<std::mutex> lock(mutex);
	return source->tellAtomic(unit);
}

double Pool::getDuration(Source *source, void *unit)
{
	std::lock_guard<std::mutex> lock(mutex);
	return source->getDurationAtomic(unit);
}

int Pool::getSourceCount() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return (int) activeSources.size();
}

void Pool::update()
{
	std::vector<Source *> done;
	{
		std::lock_guard<std::mutex> lock(mutex);
		// With no context current every state read would fail and every
		// source would look finished.
		if (suspended)
			return;
		for (auto it = activeSources.begin(); it != activeSources.end();)
		{
			Source *source = it->first;
			if (source->update())
			{
				++it;
				continue;
			}
			source->stopAtomic();
			source->rewindAtomic();
			freeNames.push(it->second);
			done.push_back(source);
			// erase returns the next entry, which keeps the walk valid after a removal.
			it = activeSources.erase(it);
		}
	}
	for (Source *s : done)
		s->release();
}

void Pool::suspend()
{
	// Waits for an update in progress, so once this returns the refill thread leaves the sources
	// alone.
	std::lock_guard<std::mutex> lock(mutex);
	suspended = true;
}

// The context must be current again before this call.
void Pool::unsuspend()
{
	std::lock_guard<std::mutex> lock(mutex);
	suspended = false;

	// Sources stopped while no context was current gave their names back,
	// but OpenAL never heard the stop: silence every name nobody holds.
	std::set<ALuint> lent;
	for (const auto &entry : activeSources)
		lent.insert(entry.second);
	for (int i = 0; i < generatedCount; i++)
	{
		if (lent.count(sourceNames[i]))
			continue;
		// With 32 names and 3 lent, the other 29 are stopped here. The stop comes first because
		// OpenAL refuses to change the buffer of a playing source.
		alSourceStop(sourceNames[i]);
		alSourcei(sourceNames[i], AL_BUFFER, 0);
	}
}

} // openal
} // audio
} // voze
