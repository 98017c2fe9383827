#pragma once

#include "common/Object.h"

#include <mutex>

namespace voze
{
namespace sound
{

// Hands out successive chunks of interleaved PCM from an encoded sound held in
// memory: 8-bit unsigned or 16-bit signed native-endian samples.
class Decoder : public Object
{
public:
	~Decoder() override {}

	// A new decoder of the same kind over the same encoded bytes, at the start.
	virtual Decoder *clone() = 0;

	// Fills the chunk buffer from its start. Returns the bytes written: 0 at
	// the end of the data, negative on a hard error.
	virtual int decode() = 0;

	virtual int getSize() const = 0;
	virtual void *getBuffer() const = 0;

	virtual bool seek(float seconds) = 0;
	virtual bool rewind() = 0;
	virtual bool isSeekable() = 0;
	virtual bool isFinished() = 0;

	virtual int getChannels() const = 0;
	virtual int getBitDepth() const = 0;
	virtual int getSampleRate() const = 0;

	// Seconds, or -1 when the length cannot be told.
	virtual double getDuration() = 0;

	// A decoder has one position and one chunk buffer, and may be shared:
	// by several streaming sources (refilled on the audio thread), by
	// newSoundData and by the game's own calls. Every use of the position or
	// the buffer (decode, seek, rewind, isFinished, getDuration) holds this
	// lock for as long as it needs them. Taken after the audio pool's lock,
	// never before it.
	std::mutex &getMutex() const { return mutex; }

	// Runs f() with the lock held and returns what it returns.
	template <typename F>
	auto locked(F f) const -> decltype(f())
	{
		std::lock_guard<std::mutex> lock(mutex);
		return f();
	}

private:
	mutable std::mutex mutex;
};

} // sound
} // voze
