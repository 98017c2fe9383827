/*
 * Behaves as a source that is permanently stopped and finished: play reports failure and the other
 * playback calls do nothing. Pitch, volume, spatial settings and looping go into plain fields and
 * come back unchanged, with no range checks, so code that sets and then reads them works as usual.
 * The playback position is not tracked.
 */
#pragma once

#include "modules/audio/Source.h"

namespace voze
{
namespace audio
{
namespace null
{

// A silent source: it never plays, and it keeps whatever it is told.
class Source : public audio::Source
{
public:
	// The type is static even when the source was requested from a decoder.
	Source() : audio::Source(TYPE_STATIC) {}

	// Returns this object itself with an extra reference, which the caller must release. Original
	// and clone therefore share all settings: setPitch(2.0f) on one is seen through the other.
	audio::Source *clone() override
	{
		retain();
		return this;
	}

	bool play() override { return false; }
	void stop() override {}
	void pause() override {}
	void resume() override {}
	void rewind() override {}
	// Stopped and finished are both constant, so a loop waiting for the sound to end leaves at
	// once.
	bool isStopped() const override { return true; }
	bool isPaused() const override { return false; }
	bool isFinished() const override { return true; }
	bool update() override { return false; }

	void setPitch(float p) override { pitch = p; }
	float getPitch() const override { return pitch; }
	void setVolume(float v) override { volume = v; }
	float getVolume() const override { return volume; }

	void seek(float, Unit) override {}
	float tell(Unit) override { return 0.0f; }
	// Negative because there is no sound data to measure.
	double getDuration(Unit) override { return -1.0; }

	void setPosition(const float *v) override { copy(v, position); }
	void getPosition(float *v) const override { copy(position, v); }
	void setVelocity(const float *v) override { copy(v, velocity); }
	void getVelocity(float *v) const override { copy(velocity, v); }
	void setDirection(const float *v) override { copy(v, direction); }
	void getDirection(float *v) const override { copy(direction, v); }
	void setCone(float inner, float outer, float outerVolume) override
	{
		coneInner = inner;
		coneOuter = outer;
		coneOuterVolume = outerVolume;
	}
	void getCone(float &inner, float &outer, float &outerVolume) const override
	{
		inner = coneInner;
		outer = coneOuter;
		outerVolume = coneOuterVolume;
	}
	void setRelative(bool enable) override { relative = enable; }
	bool isRelative() const override { return relative; }
	void setLooping(bool enable) override { looping = enable; }
	bool isLooping() const override { return looping; }
	void setMinVolume(float v) override { minVolume = v; }
	float getMinVolume() const override { return minVolume; }
	void setMaxVolume(float v) override { maxVolume = v; }
	float getMaxVolume() const override { return maxVolume; }
	void setReferenceDistance(float d) override { referenceDistance = d; }
	float getReferenceDistance() const override { return referenceDistance; }
	void setRolloffFactor(float f) override { rolloffFactor = f; }
	float getRolloffFactor() const override { return rolloffFactor; }
	void setMaxDistance(float d) override { maxDistance = d; }
	float getMaxDistance() const override { return maxDistance; }

	int getChannels() const override { return 2; }

private:
	// Reads and writes exactly three floats, so neither pointer may be null or refer to a shorter
	// array.
	static void copy(const float *from, float *to)
	{
		to[0] = from[0];
		to[1] = from[1];
		to[2] = from[2];
	}

	float pitch = 1.0f, volume = 1.0f;
	float position[3] = {}, velocity[3] = {}, direction[3] = {};
	// Both angles start at 2 pi radians, a full circle, so by default no direction falls outside
	// the cone.
	float coneInner = 6.2831853f, coneOuter = 6.2831853f, coneOuterVolume = 0.0f;
	bool relative = false, looping = false;
	// These limits are only stored and do not clamp volume: setVolume(2.0f) reads back as 2
	// although maxVolume is 1.
	float minVolume = 0.0f, maxVolume = 1.0f;
	float referenceDistance = 1.0f, rolloffFactor = 1.0f, maxDistance = 1000000.0f;
};

} // null
} // audio
} // voze
