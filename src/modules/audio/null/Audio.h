/*
 * Implements the audio module without any output: playback requests are accepted and dropped,
 * while master volume, listener placement and distance model are remembered so that getters return
 * what was set. The sources it creates are silent too, and it keeps no list of them, which is why
 * the source counts stay 0.
 */
#pragma once

#include "modules/audio/Audio.h"
#include "modules/audio/null/Source.h"

namespace voze
{
namespace audio
{
namespace null
{

// The silent stand-in when no audio device can be opened, so a game still runs.
class Audio : public audio::Audio
{
public:
	const char *getName() const override { return "voze.audio.null"; }

	// The decoder is neither read nor retained, so the new source has no tie to it.
	audio::Source *newSource(sound::Decoder *) override { return new Source(); }
	audio::Source *newSource(sound::SoundData *) override { return new Source(); }
	int getSourceCount() const override { return 0; }
	int getMaxSources() const override { return 0; }

	bool play(audio::Source *) override { return false; }
	void stop(audio::Source *) override {}
	void stop() override {}
	void pause(audio::Source *) override {}
	void pause() override {}
	void resume(audio::Source *) override {}
	void resume() override {}
	void pauseContext() override {}
	void resumeContext() override {}
	void rewind(audio::Source *) override {}
	void rewind() override {}

	void setVolume(float v) override { volume = v; }
	float getVolume() const override { return volume; }
	void getPosition(float *v) const override { copy(position, v, 3); }
	void setPosition(const float *v) override { copy(v, position, 3); }
	void getOrientation(float *v) const override { copy(orientation, v, 6); }
	void setOrientation(const float *v) override { copy(v, orientation, 6); }
	void getVelocity(float *v) const override { copy(velocity, v, 3); }
	void setVelocity(const float *v) override { copy(v, velocity, 3); }
	// Unlike the other settings this one is dropped: after setDopplerScale(2.0f) the getter still
	// returns 1.
	void setDopplerScale(float) override {}
	float getDopplerScale() const override { return 1.0f; }

	DistanceModel getDistanceModel() const override { return model; }
	void setDistanceModel(DistanceModel m) override { model = m; }

private:
	// The caller's array must hold n floats: 3 for position and velocity, 6 for orientation.
	static void copy(const float *from, float *to, int n)
	{
		for (int i = 0; i < n; i++)
			to[i] = from[i];
	}

	float volume = 1.0f;
	float position[3] = {};
	// Forward vector (0, 0, -1) followed by up vector (0, 1, 0), the same as OpenAL's default
	// listener.
	float orientation[6] = { 0, 0, -1, 0, 1, 0 };
	float velocity[3] = {};
	DistanceModel model = DISTANCE_NONE;
};

} // null
} // audio
} // voze
