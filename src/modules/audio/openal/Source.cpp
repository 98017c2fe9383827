/*
 * Plays a sound through a borrowed OpenAL source, either from one shared buffer (static) or from a
 * queue of up to eight buffers that a decoder keeps filling (stream). Playback calls pass through
 * the pool, which takes its mutex and calls back the matching Atomic method. Settings are kept in
 * fields and also sent to OpenAL while the source is active; reset sends them again at each start.
 * For streams, update counts the buffers that have played, refills them and restarts the source if
 * it ran dry.
 */
#include "modules/audio/openal/Source.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace voze
{
namespace audio
{
namespace openal
{

StaticDataBuffer::StaticDataBuffer(ALenum format, const void *data, ALsizei size, ALsizei frequency)
	: size(size)
{
	alGenBuffers(1, &buffer);
	// alBufferData copies the samples, so the caller's data may go afterwards.
	alBufferData(buffer, format, data, size, frequency);
}

StaticDataBuffer::~StaticDataBuffer()
{
	alDeleteBuffers(1, &buffer);
}

ALenum Source::getFormat(int channels, int bitDepth)
{
	if (channels == 1 && bitDepth == 8)
		return AL_FORMAT_MONO8;
	if (channels == 1 && bitDepth == 16)
		return AL_FORMAT_MONO16;
	if (channels == 2 && bitDepth == 8)
		return AL_FORMAT_STEREO8;
	if (channels == 2 && bitDepth == 16)
		return AL_FORMAT_STEREO16;
	// Zero marks an unsupported layout, such as 6 channels or 24 bits; the constructors turn it
	// into an exception.
	return 0;
}

Source::Source(Pool *pool, sound::SoundData *soundData)
	: audio::Source(TYPE_STATIC)
	, pool(pool)
	, sampleRate(soundData->getSampleRate())
	, channels(soundData->getChannels())
	, bitDepth(soundData->getBitDepth())
{
	ALenum format = getFormat(channels, bitDepth);
	if (format == 0)
		throw InvalidFormatException(channels, bitDepth);
	// alBufferData takes a signed size, so a larger value would not survive the cast below.
	if (soundData->getSize() > (size_t) std::numeric_limits<ALsizei>::max())
		throw Exception("Sound data is too big for a static Source.");
	staticBuffer.set(new StaticDataBuffer(format, soundData->getData(), (ALsizei) soundData->getSize(), sampleRate),
	                 StrongRef<StaticDataBuffer>::ACQUIRE);
}

Source::Source(Pool *pool, sound::Decoder *decoder)
	: audio::Source(TYPE_STREAM)
	, pool(pool)
	, decoder(decoder)
	, sampleRate(decoder->getSampleRate())
	, channels(decoder->getChannels())
	, bitDepth(decoder->getBitDepth())
{
	// Checked before the buffers are generated, since a throwing constructor runs no destructor to
	// delete them.
	if (getFormat(channels, bitDepth) == 0)
		throw InvalidFormatException(channels, bitDepth);
	alGenBuffers(MAX_BUFFERS, streamBuffers);
}

// Copies the settings but not the playback state, so the clone starts inactive, with no borrowed
// name and a played position of zero.
Source::Source(const Source &s)
	: audio::Source(s.sourceType)
	, pool(s.pool)
	, staticBuffer(s.staticBuffer)
	, pitch(s.pitch)
	, volume(s.volume)
	, relative(s.relative)
	, looping(s.looping.load())
	, minVolume(s.minVolume)
	, maxVolume(s.maxVolume)
	, referenceDistance(s.referenceDistance)
	, rolloffFactor(s.rolloffFactor)
	, maxDistance(s.maxDistance)
	, coneInnerAngle(s.coneInnerAngle)
	, coneOuterAngle(s.coneOuterAngle)
	, coneOuterVolume(s.coneOuterVolume)
	, sampleRate(s.sampleRate)
	, channels(s.channels)
	, bitDepth(s.bitDepth)
{
	// Static clones share one buffer, while a stream needs its own decoder and its own queue.
	if (sourceType == TYPE_STREAM)
	{
		decoder.set(s.decoder->clone(), StrongRef<sound::Decoder>::ACQUIRE);
		alGenBuffers(MAX_BUFFERS, streamBuffers);
	}
	memcpy(position, s.position, sizeof(position));
	memcpy(velocity, s.velocity, sizeof(velocity));
	memcpy(direction, s.direction, sizeof(direction));
}

Source::~Source()
{
	// OpenAL won't delete a queued buffer, so the stop, which unqueues them, comes first.
	if (active)
		pool->stop(this);
	if (sourceType == TYPE_STREAM)
		alDeleteBuffers(MAX_BUFFERS, streamBuffers);
}

audio::Source *Source::clone()
{
	return new Source(*this);
}

bool Source::play()
{
	// An active, paused source still holds its name, so it is resumed where it was. Otherwise the
	// pool is asked, and gives false when it has no name to lend.
	if (active && paused)
	{
		pool->resume(this);
		return true;
	}
	ALuint name = 0;
	bool ok = pool->play(this, name);
	active = ok;
	return ok;
}

void Source::stop()
{
	if (!isStopped())
	{
		pool->stop(this);
		// The source is inactive by now, so this resets the decoder and the position without
		// starting it.
		pool->softRewind(this);
	}
}

void Source::pause()
{
	pool->pause(this);
}

void Source::resume()
{
	pool->resume(this);
}

void Source::rewind()
{
	pool->rewind(this);
}

bool Source::isStopped() const
{
	if (!active)
		return true;
	// With no context current (an interruption) OpenAL cannot answer; the
	// source is still alive and carries on when the context is back.
	if (pool->isSuspended())
		return false;
	ALint state = AL_STOPPED;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	return state == AL_STOPPED;
}

bool Source::isPaused() const
{
	if (!active)
		return false;
	if (pool->isSuspended())
		return paused;
	ALint state = AL_STOPPED;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	return state == AL_PAUSED;
}

bool Source::isFinished() const
{
	if (sourceType == TYPE_STATIC)
		return isStopped();
	// A stopped stream may just have run out of queued buffers, so the decoder has to be at its
	// end as well, and a looping stream doesn't count as finished.
	return isStopped() && !looping && decoder->locked([&] { return decoder->isFinished(); });
}

// Returns false when the pool should take the name back. Pool::update calls it with the mutex held
// and while not suspended.
bool Source::update()
{
	if (!active)
		return false;

	if (sourceType == TYPE_STATIC)
	{
		alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
		return !isStopped();
	}

	if (!looping && isFinished())
		return false;

	ALint processed = 0;
	alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
	// 16-bit stereo gives 2 * (16 / 8) = 4 bytes a frame, so a 16384-byte buffer counts below as
	// 4096 samples, about 0.093 s at 44100 Hz.
	int frameBytes = channels * (bitDepth / 8);
	while (processed-- > 0)
	{
		ALuint buffer = 0;
		alSourceUnqueueBuffers(source, 1, &buffer);
		if (buffer == 0)
			break;
		// A played buffer moves the stream position by its whole length
		// (reading the sample offset instead would miss buffers that played
		// out while the source had stopped), or back to the start when a
		// looping stream wrapped after it.
		if (wrapsAfter[bufferIndex(buffer)])
		{
			playedSamples = 0;
			playedSeconds = 0;
		}
		else
		{
			ALint bytes = 0;
			alGetBufferi(buffer, AL_SIZE, &bytes);
			double samples = frameBytes > 0 ? (double) (bytes / frameBytes) : 0.0;
			playedSamples += samples;
			playedSeconds += samples / decoder->getSampleRate();
		}

		// Comes after the counting, because a refill overwrites both the buffer's size and its
		// wrapsAfter flag. At the end of the sound nothing is decoded and the buffer stays off the
		// queue, which then drains.
		if (streamAtomic(buffer, decoder) > 0)
			alSourceQueueBuffers(source, 1, &buffer);
	}

	// The refill fell behind and OpenAL stopped the source after its last
	// queued buffer: start it again on what is queued now, instead of
	// leaving it silent while the decoder drains.
	ALint state = AL_STOPPED, queued = 0;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
	if (state == AL_STOPPED && queued > 0 && !paused)
		alSourcePlay(source);

	return true;
}

// A borrowed name still carries the settings of its last user, so the stored ones are all written
// here.
void Source::reset()
{
	alSourcei(source, AL_BUFFER, 0);
	alSourcefv(source, AL_POSITION, position);
	alSourcefv(source, AL_VELOCITY, velocity);
	alSourcefv(source, AL_DIRECTION, direction);
	alSourcef(source, AL_PITCH, pitch);
	alSourcef(source, AL_GAIN, volume);
	alSourcef(source, AL_MIN_GAIN, minVolume);
	alSourcef(source, AL_MAX_GAIN, maxVolume);
	alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
	alSourcef(source, AL_ROLLOFF_FACTOR, rolloffFactor);
	alSourcef(source, AL_MAX_DISTANCE, maxDistance);
	// OpenAL's own looping stays off for streams: it would repeat the queue and no buffer would be
	// marked as processed. streamAtomic loops by rewinding the decoder instead.
	alSourcei(source, AL_LOOPING, sourceType == TYPE_STATIC && looping ? AL_TRUE : AL_FALSE);
	alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
	alSourcei(source, AL_CONE_INNER_ANGLE, coneInnerAngle);
	alSourcei(source, AL_CONE_OUTER_ANGLE, coneOuterAngle);
	alSourcef(source, AL_CONE_OUTER_GAIN, coneOuterVolume);
}

// The name must be idle, and the decoder already at the place where playback should begin, since
// the first buffers are decoded here.
bool Source::playAtomic(ALuint name)
{
	source = name;
	reset();

	if (sourceType == TYPE_STATIC)
		alSourcei(source, AL_BUFFER, (ALint) staticBuffer->getBuffer());
	else
	{
		int filled = 0;
		for (int i = 0; i < MAX_BUFFERS; i++)
		{
			if (streamAtomic(streamBuffers[i], decoder) <= 0)
				break;
			filled++;
			// A short sound needs fewer buffers: if the third chunk ends it, filled is 3 and just
			// the first three are queued.
			if (decoder->locked([&] { return decoder->isFinished(); }))
				break;
		}
		if (filled > 0)
			alSourceQueueBuffers(source, filled, streamBuffers);
	}

	// Cleared so the return value reflects alSourcePlay and not an earlier error.
	alGetError();
	alSourcePlay(source);
	active = true;
	return alGetError() == AL_NO_ERROR;
}

void Source::stopAtomic()
{
	if (active)
	{
		// Stopping marks the whole queue as processed, which is what lets the loop below unqueue
		// it.
		alSourceStop(source);
		if (sourceType == TYPE_STREAM)
		{
			ALint queued = 0;
			alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
			while (queued-- > 0)
			{
				ALuint buffer;
				alSourceUnqueueBuffers(source, 1, &buffer);
			}
		}
		// Detaches the static buffer too; OpenAL refuses to delete one still in use.
		alSourcei(source, AL_BUFFER, 0);
	}
	for (bool &w : wrapsAfter)
		w = false;
	active = false;
}

void Source::pauseAtomic()
{
	if (active)
	{
		alSourcePause(source);
		paused = true;
	}
}

void Source::resumeAtomic()
{
	// The paused test matters because alSourcePlay on a source that is already playing starts it
	// over.
	if (active && paused)
	{
		alSourcePlay(source);
		paused = false;
	}
}

void Source::rewindAtomic()
{
	if (sourceType == TYPE_STATIC)
	{
		if (active)
		{
			// A rewound source is in OpenAL's initial state, which reads as
			// neither paused nor stopped: a paused one is started and paused
			// again at the start so it stays paused.
			alSourceRewind(source);
			alSourcePlay(source);
			if (paused)
				alSourcePause(source);
		}
		return;
	}

	if (active)
	{
		bool wasPaused = paused;
		ALuint name = source;
		// Rewound before playAtomic, which decodes the opening buffers at once. The same name is
		// reused, so the pool's map stays correct.
		decoder->locked([&] { return decoder->rewind(); });
		stopAtomic();
		playAtomic(name);
		if (wasPaused && active)
		{
			alSourcePause(source);
			paused = true;
		}
	}
	else
		decoder->locked([&] { return decoder->rewind(); });
	playedSamples = 0;
	playedSeconds = 0;
}

int Source::bufferIndex(ALuint buffer) const
{
	for (int i = 0; i < MAX_BUFFERS; i++)
		if (streamBuffers[i] == buffer)
			return i;
	return 0;
}

// Decodes one chunk into the buffer and returns its size in bytes; zero or less means that nothing
// was uploaded and the buffer must not be queued.
int Source::streamAtomic(ALuint buffer, sound::Decoder *d)
{
	// The chunk is uploaded before the lock is let go: another user of the
	// decoder would overwrite the buffer.
	std::lock_guard<std::mutex> lock(d->getMutex());
	ALenum format = getFormat(d->getChannels(), d->getBitDepth());
	int decoded = d->decode();
	bool wrapped = false;
	if (d->isFinished() && looping)
	{
		d->rewind();
		wrapped = true;
		// The end fell on a chunk boundary: start the buffer with the loop.
		if (decoded <= 0)
		{
			decoded = d->decode();
			wrapped = false;
		}
	}
	if (format == 0)
		decoded = 0;
	if (decoded > 0)
		alBufferData(buffer, format, d->getBuffer(), decoded, d->getSampleRate());
	// Set when the buffer holds the tail of the sound. A 10000-frame loop in 4096-frame chunks
	// ends with 1808 frames in the third buffer; once that one has played, update puts the
	// position back to zero.
	wrapsAfter[bufferIndex(buffer)] = wrapped && decoded > 0;
	return decoded;
}

void Source::seek(float offset, Unit unit)
{
	pool->seek(this, offset, &unit);
}

void Source::seekAtomic(float offset, void *unitp)
{
	if (!active)
		return;
	Unit unit = *(Unit *) unitp;

	if (sourceType == TYPE_STATIC)
	{
		if (unit == UNIT_SAMPLES)
			alSourcef(source, AL_SAMPLE_OFFSET, offset);
		else
			alSourcef(source, AL_SEC_OFFSET, offset);
		return;
	}

	// Both counters are set from either unit: 22050 samples at 44100 Hz also give 0.5 s. The
	// decoder is given seconds in both cases.
	if (unit == UNIT_SAMPLES)
	{
		playedSamples = offset;
		playedSeconds = offset / decoder->getSampleRate();
	}
	else
	{
		playedSeconds = offset;
		playedSamples = (double) offset * decoder->getSampleRate();
	}
	decoder->locked([&] { return decoder->seek((float) playedSeconds); });

	// Drop the buffers decoded before the seek.
	bool wasPaused = paused;
	ALuint name = source;
	double samples = playedSamples, seconds = playedSeconds;
	stopAtomic();
	playAtomic(name);
	playedSamples = samples;
	playedSeconds = seconds;
	// playAtomic starts the sound, so a paused one is put back on pause.
	if (wasPaused && active)
	{
		alSourcePause(source);
		paused = true;
	}
}

float Source::tell(Unit unit)
{
	return pool->tell(this, &unit);
}

// For a stream OpenAL counts from the head of the current queue, so the length already unqueued is
// added: 8192 played plus an offset of 1000 gives 9192 samples.
float Source::tellAtomic(void *unitp) const
{
	if (!active)
		return 0.0f;
	Unit unit = *(Unit *) unitp;
	ALint offset = 0;
	alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
	if (unit == UNIT_SAMPLES)
		return (float) (sourceType == TYPE_STREAM ? offset + playedSamples : offset);
	double seconds = (double) offset / sampleRate;
	return (float) (sourceType == TYPE_STREAM ? seconds + playedSeconds : seconds);
}

double Source::getDuration(Unit unit)
{
	return pool->getDuration(this, &unit);
}

double Source::getDurationAtomic(void *unitp)
{
	Unit unit = *(Unit *) unitp;
	if (sourceType == TYPE_STREAM)
	{
		double seconds = decoder->locked([&] { return decoder->getDuration(); });
		if (seconds < 0)
			return -1;
		return unit == UNIT_SAMPLES ? seconds * decoder->getSampleRate() : seconds;
	}
	// 176400 bytes of 16-bit stereo give 176400 / 2 / 2 = 44100 samples a channel, or 1 s at 44100
	// Hz.
	int samples = (staticBuffer->getSize() / channels) / (bitDepth / 8);
	return unit == UNIT_SAMPLES ? (double) samples : (double) samples / sampleRate;
}

float Source::getFloat(ALenum param, float stored) const
{
	if (!active)
		return stored;
	ALfloat v = stored;
	alGetSourcef(source, param, &v);
	return v;
}

void Source::setFloat(ALenum param, float value)
{
	// Nothing is sent while inactive; reset picks up the stored field at the next play.
	if (active)
		alSourcef(source, param, value);
}

void Source::getVector(ALenum param, const float *stored, float *out) const
{
	memcpy(out, stored, 3 * sizeof(float));
	if (active)
		alGetSourcefv(source, param, out);
}

void Source::setVector(ALenum param, const float *value, float *stored)
{
	memcpy(stored, value, 3 * sizeof(float));
	if (active)
		alSourcefv(source, param, value);
}

// OpenAL doesn't position multi-channel sounds, so the spatial methods call this first and throw
// before anything changes.
void Source::requireMono() const
{
	if (channels > 1)
		throw SpatialSupportException();
}

void Source::setPitch(float p)
{
	pitch = p;
	setFloat(AL_PITCH, p);
}

float Source::getPitch() const
{
	return getFloat(AL_PITCH, pitch);
}

void Source::setVolume(float v)
{
	volume = v;
	setFloat(AL_GAIN, v);
}

float Source::getVolume() const
{
	return getFloat(AL_GAIN, volume);
}

void Source::setPosition(const float *v)
{
	requireMono();
	setVector(AL_POSITION, v, position);
}

void Source::getPosition(float *v) const
{
	requireMono();
	getVector(AL_POSITION, position, v);
}

void Source::setVelocity(const float *v)
{
	requireMono();
	setVector(AL_VELOCITY, v, velocity);
}

void Source::getVelocity(float *v) const
{
	requireMono();
	getVector(AL_VELOCITY, velocity, v);
}

void Source::setDirection(const float *v)
{
	requireMono();
	setVector(AL_DIRECTION, v, direction);
}

void Source::getDirection(float *v) const
{
	requireMono();
	getVector(AL_DIRECTION, direction, v);
}

namespace
{

// Radians to whole degrees, truncated; values beyond int range saturate.
int toDegrees(float radians)
{
	// 1.0 radian becomes about 57.3 and is returned as 57.
	double d = (double) radians * 57.29578f;
	// NaN is the one value that differs from itself. It and the limits are handled before the
	// cast, because converting an out-of-range double to int is undefined.
	if (!(d == d))
		return 0;
	if (d >= 2147483647.0)
		return 2147483647;
	if (d <= -2147483648.0)
		return (int) -2147483647 - 1;
	return (int) d;
}

} // anonymous namespace

void Source::setCone(float innerAngle, float outerAngle, float outerVolume)
{
	requireMono();
	coneInnerAngle = toDegrees(innerAngle);
	coneOuterAngle = toDegrees(outerAngle);
	coneOuterVolume = outerVolume;
	if (active)
	{
		alSourcei(source, AL_CONE_INNER_ANGLE, coneInnerAngle);
		alSourcei(source, AL_CONE_OUTER_ANGLE, coneOuterAngle);
		alSourcef(source, AL_CONE_OUTER_GAIN, coneOuterVolume);
	}
}

void Source::getCone(float &innerAngle, float &outerAngle, float &outerVolume) const
{
	requireMono();
	ALint inner = coneInnerAngle, outer = coneOuterAngle;
	ALfloat gain = coneOuterVolume;
	if (active)
	{
		alGetSourcei(source, AL_CONE_INNER_ANGLE, &inner);
		alGetSourcei(source, AL_CONE_OUTER_ANGLE, &outer);
		alGetSourcef(source, AL_CONE_OUTER_GAIN, &gain);
	}
	// The whole-degree storage shows here: 1.0 radian, kept as 57 degrees, reads back as about
	// 0.9948.
	innerAngle = inner * 0.017453292f;
	outerAngle = outer * 0.017453292f;
	outerVolume = gain;
}

void Source::setRelative(bool enable)
{
	requireMono();
	relative = enable;
	if (active)
		alSourcei(source, AL_SOURCE_RELATIVE, enable ? AL_TRUE : AL_FALSE);
}

bool Source::isRelative() const
{
	requireMono();
	if (!active)
		return relative;
	ALint v = relative;
	alGetSourcei(source, AL_SOURCE_RELATIVE, &v);
	return v == AL_TRUE;
}

void Source::setLooping(bool enable)
{
	// A stream reads this as it decodes, so a change takes effect from the next chunk, while
	// buffers already queued keep what they hold.
	looping = enable;
	if (active && sourceType == TYPE_STATIC)
		alSourcei(source, AL_LOOPING, enable ? AL_TRUE : AL_FALSE);
}

bool Source::isLooping() const
{
	return looping;
}

void Source::setMinVolume(float v)
{
	minVolume = v;
	setFloat(AL_MIN_GAIN, v);
}

float Source::getMinVolume() const
{
	return getFloat(AL_MIN_GAIN, minVolume);
}

void Source::setMaxVolume(float v)
{
	maxVolume = v;
	setFloat(AL_MAX_GAIN, v);
}

float Source::getMaxVolume() const
{
	return getFloat(AL_MAX_GAIN, maxVolume);
}

void Source::setReferenceDistance(float d)
{
	requireMono();
	referenceDistance = d;
	setFloat(AL_REFERENCE_DISTANCE, d);
}

float Source::getReferenceDistance() const
{
	requireMono();
	return getFloat(AL_REFERENCE_DISTANCE, referenceDistance);
}

void Source::setRolloffFactor(float f)
{
	requireMono();
	rolloffFactor = f;
	setFloat(AL_ROLLOFF_FACTOR, f);
}

float Source::getRolloffFactor() const
{
	requireMono();
	return getFloat(AL_ROLLOFF_FACTOR, rolloffFactor);
}

void Source::setMaxDistance(float d)
{
	requireMono();
	// NaN fails the comparison and also becomes 1000000.
	maxDistance = d < 1000000.0f ? d : 1000000.0f;
	setFloat(AL_MAX_DISTANCE, maxDistance);
}

float Source::getMaxDistance() const
{
	requireMono();
	return getFloat(AL_MAX_DISTANCE, maxDistance);
}

} // openal
} // audio
} // voze
