/*
 * Declares the playable source with the shared buffer and the exceptions it uses. Playback calls
 * go to the pool, and the pool calls back the Atomic methods under its mutex, so those must not be
 * called without it. Either staticBuffer or decoder is set, according to the source type. The
 * stored settings outlive each loan of an OpenAL name and are sent again on the next play.
 */
#pragma once

#include "common/Exception.h"
#include "modules/audio/Source.h"
#include "modules/audio/openal/Pool.h"
#include "modules/sound/Decoder.h"
#include "modules/sound/SoundData.h"

#include <AL/al.h>

#include <atomic>

namespace voze
{
namespace audio
{
namespace openal
{

// Thrown by the constructors when getFormat finds no OpenAL format for the layout.
class InvalidFormatException : public Exception
{
public:
	InvalidFormatException(int channels, int bitDepth)
		: Exception("%d-channel Sources with %d bits per sample are not supported.", channels, bitDepth)
	{
	}
};

// Thrown by requireMono, which the getters of spatial settings call as well as the setters.
class SpatialSupportException : public Exception
{
public:
	SpatialSupportException()
		: Exception("This spatial audio functionality is only available for mono Sources. "
		            "Ensure the Source is not multi-channel before calling this function.")
	{
	}
};

// One OpenAL buffer holding a whole SoundData, shared by a static source and
// its clones.
class StaticDataBuffer : public Object
{
public:
	StaticDataBuffer(ALenum format, const void *data, ALsizei size, ALsizei frequency);
	~StaticDataBuffer() override;

	ALuint getBuffer() const { return buffer; }
	ALsizei getSize() const { return size; }

private:
	ALuint buffer = 0;
	// Kept so a static source can work out its duration without asking OpenAL.
	ALsizei size;
};

class Source : public audio::Source
{
public:
	// More buffers ride out a slower refill but take longer to start, since playAtomic fills them
	// up front.
	static const int MAX_BUFFERS = 8;

	Source(Pool *pool, sound::SoundData *soundData);
	Source(Pool *pool, sound::Decoder *decoder);
	Source(const Source &other);
	~Source() override;

	audio::Source *clone() override;

	bool play() override;
	void stop() override;
	void pause() override;
	void resume() override;
	void rewind() override;
	bool isStopped() const override;
	bool isPaused() const override;
	bool isFinished() const override;
	bool update() override;

	void setPitch(float pitch) override;
	float getPitch() const override;
	void setVolume(float volume) override;
	float getVolume() const override;

	void seek(float offset, Unit unit) override;
	float tell(Unit unit) override;
	double getDuration(Unit unit) override;

	void setPosition(const float *v) override;
	void getPosition(float *v) const override;
	void setVelocity(const float *v) override;
	void getVelocity(float *v) const override;
	void setDirection(const float *v) override;
	void getDirection(float *v) const override;
	void setCone(float innerAngle, float outerAngle, float outerVolume) override;
	void getCone(float &innerAngle, float &outerAngle, float &outerVolume) const override;
	void setRelative(bool enable) override;
	bool isRelative() const override;
	void setLooping(bool enable) override;
	bool isLooping() const override;
	void setMinVolume(float volume) override;
	float getMinVolume() const override;
	void setMaxVolume(float volume) override;
	float getMaxVolume() const override;
	void setReferenceDistance(float distance) override;
	float getReferenceDistance() const override;
	void setRolloffFactor(float factor) override;
	float getRolloffFactor() const override;
	void setMaxDistance(float distance) override;
	float getMaxDistance() const override;

	int getChannels() const override { return channels; }

	// Called with the pool mutex held.
	virtual void seekAtomic(float offset, void *unit);
	virtual float tellAtomic(void *unit) const;
	virtual double getDurationAtomic(void *unit);
	// The pool passes a newly lent name; rewindAtomic and seekAtomic pass the one already held, to
	// restart on it.
	bool playAtomic(ALuint name);
	void stopAtomic();
	void pauseAtomic();
	void resumeAtomic();
	void rewindAtomic();

	static ALenum getFormat(int channels, int bitDepth);

private:
	void reset();
	int streamAtomic(ALuint buffer, sound::Decoder *d);
	int bufferIndex(ALuint buffer) const;
	void requireMono() const;
	float getFloat(ALenum param, float stored) const;
	void setFloat(ALenum param, float value);
	void getVector(ALenum param, const float *stored, float *out) const;
	void setVector(ALenum param, const float *value, float *stored);

	StrongRef<Pool> pool;
	// Has meaning while active is true; afterwards the name may belong to another Source.
	ALuint source = 0;
	// Atomic because play, isStopped and the setters read it outside the pool mutex, while the
	// refill thread may clear it.
	std::atomic<bool> active{false};
	// Generated for streams; a static source leaves them at zero.
	ALuint streamBuffers[MAX_BUFFERS] = {};
	StrongRef<StaticDataBuffer> staticBuffer;
	StrongRef<sound::Decoder> decoder;

	float pitch = 1.0f;
	float volume = 1.0f;
	float position[3] = { 0, 0, 0 };
	float velocity[3] = { 0, 0, 0 };
	float direction[3] = { 0, 0, 0 };
	bool relative = false;
	std::atomic<bool> looping{false}; // read by the refill thread
	// Kept beside OpenAL's own state so that isPaused can answer while no context is current.
	bool paused = false;
	float minVolume = 0.0f;
	float maxVolume = 1.0f;
	float referenceDistance = 1.0f;
	float rolloffFactor = 1.0f;
	float maxDistance = 1000000.0f;
	// Whole degrees; 360 covers every direction, so the cone has no effect by default.
	int coneInnerAngle = 360;
	int coneOuterAngle = 360;
	float coneOuterVolume = 0.0f;

	double playedSamples = 0.0; // doubles: a float loses whole samples after minutes
	// Like playedSamples, this covers the buffers already unqueued; tellAtomic adds the offset
	// within the current queue.
	double playedSeconds = 0.0;
	int sampleRate = 0;
	int channels = 0;
	int bitDepth = 0;
	// Per stream buffer: the decoder wrapped to the start right after this
	// buffer's data, so the stream position restarts when it has played.
	bool wrapsAfter[MAX_BUFFERS] = {};
};

} // openal
} // audio
} // voze
