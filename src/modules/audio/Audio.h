#pragma once

#include "common/Module.h"
#include "host/audiosession.h"
#include "modules/audio/Source.h"
#include "modules/sound/Decoder.h"
#include "modules/sound/SoundData.h"

namespace voze
{
namespace audio
{

class Audio : public Module, public host::AudioSessionClient
{
public:
	enum DistanceModel
	{
		DISTANCE_NONE,
		DISTANCE_INVERSE,
		DISTANCE_INVERSE_CLAMPED,
		DISTANCE_LINEAR,
		DISTANCE_LINEAR_CLAMPED,
		DISTANCE_EXPONENT,
		DISTANCE_EXPONENT_CLAMPED,
		DISTANCE_MAX_ENUM
	};

	~Audio() override {}
	ModuleType getModuleType() const override { return M_AUDIO; }

	virtual Source *newSource(sound::Decoder *decoder) = 0;
	virtual Source *newSource(sound::SoundData *soundData) = 0;
	virtual int getSourceCount() const = 0;
	virtual int getMaxSources() const = 0;

	virtual bool play(Source *source) = 0;
	virtual void stop(Source *source) = 0;
	virtual void stop() = 0;
	virtual void pause(Source *source) = 0;
	virtual void pause() = 0;
	virtual void resume(Source *source) = 0;
	virtual void resume() = 0;

	// Puts the OpenAL context aside while the audio session is interrupted,
	// and takes it back.
	void pauseContext() override = 0;
	void resumeContext() override = 0;

	virtual void rewind(Source *source) = 0;
	virtual void rewind() = 0;

	virtual void setVolume(float volume) = 0;
	virtual float getVolume() const = 0;
	virtual void getPosition(float *v) const = 0;
	virtual void setPosition(const float *v) = 0;
	virtual void getOrientation(float *v) const = 0;
	virtual void setOrientation(const float *v) = 0;
	virtual void getVelocity(float *v) const = 0;
	virtual void setVelocity(const float *v) = 0;
	virtual void setDopplerScale(float scale) = 0;
	virtual float getDopplerScale() const = 0;

	// Capture: no capture device is ever opened.
	virtual void record() {}
	virtual sound::SoundData *getRecordedData() { return nullptr; }
	virtual sound::SoundData *stopRecording(bool /*returnData*/) { return nullptr; }
	virtual bool canRecord() { return false; }

	virtual DistanceModel getDistanceModel() const = 0;
	virtual void setDistanceModel(DistanceModel model) = 0;

	// Mixes `frames` stereo float frames at 44100 Hz into `out` when the
	// output is a loopback device (tests); false otherwise. With `refill`
	// each slice is preceded by a refill turn, as if the refill thread kept
	// pace however fast the caller renders.
	virtual bool renderLoopback(float *out, int frames, bool refill = true) { return false; }

	// Runs with a fixed time step: mixes the sound up to the game's virtual
	// clock (called after each timer step), so every source plays, streams
	// and ends by that clock and a run is repeatable frame by frame.
	virtual void followVirtualClock() {}

	static bool getConstant(const char *in, DistanceModel &out);
	static bool getConstant(DistanceModel in, const char *&out);
};

} // audio
} // voze
