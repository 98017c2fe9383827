#pragma once

#include "modules/audio/Audio.h"
#include "modules/audio/openal/Pool.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace voze
{
namespace audio
{
namespace openal
{

class Audio : public audio::Audio
{
public:
	// Opens the default output device; with VOZE_AUDIO_DEVICE=loopback, a
	// loopback device that the caller renders itself (renderLoopback). The
	// context and the source pool start with the first call that needs them.
	Audio();
	~Audio() override;

	const char *getName() const override { return "voze.audio.openal"; }

	audio::Source *newSource(sound::Decoder *decoder) override;
	audio::Source *newSource(sound::SoundData *soundData) override;
	int getSourceCount() const override;
	int getMaxSources() const override;

	bool play(audio::Source *source) override;
	void stop(audio::Source *source) override;
	void stop() override;
	void pause(audio::Source *source) override;
	void pause() override;
	void resume(audio::Source *source) override;
	void resume() override;
	void pauseContext() override;
	void resumeContext() override;
	void rewind(audio::Source *source) override;
	void rewind() override;

	void setVolume(float volume) override;
	float getVolume() const override;
	void getPosition(float *v) const override;
	void setPosition(const float *v) override;
	void getOrientation(float *v) const override;
	void setOrientation(const float *v) override;
	void getVelocity(float *v) const override;
	void setVelocity(const float *v) override;
	void setDopplerScale(float scale) override;
	float getDopplerScale() const override;

	DistanceModel getDistanceModel() const override;
	void setDistanceModel(DistanceModel model) override;

	bool renderLoopback(float *out, int frames, bool refill = true) override;
	void followVirtualClock() override;

	// Null when the pool could not start.
	Pool *getPool() const
	{
		start();
		return sourcePool;
	}

	// Whether the context and the source pool have started.
	bool hasStarted() const { return started; }

	static const int LOOPBACK_RATE = 44100;

private:
	// Starts the context, the source pool and the refill thread once. False
	// when they could not start: every call then goes to `silent`.
	bool start() const;
	void startContext();
	void poolThread();

	mutable std::mutex startMutex;
	mutable std::atomic<bool> started{false};
	float pendingVolume = 1.0f;
	bool modelChosen = false;
	std::unique_ptr<audio::Audio> silent;

	ALCdevice *outputDevice = nullptr;
	ALCdevice *captureDevice = nullptr;
	ALCcontext *alContext = nullptr;
	StrongRef<Pool> sourcePool;
	std::thread refillThread;
	// Guards finishFlag, which the destructor sets and poolThread reads.
	std::mutex finishMutex;
	bool finishFlag = false;
	// Matches OpenAL's own initial model, since the constructor doesn't send one.
	DistanceModel currentModel = DISTANCE_INVERSE_CLAMPED;

	bool loopback = false;
	// Fixed time steps: the loopback device is mixed by the virtual clock,
	// up to this many frames so far.
	bool virtualClock = false;
	int64_t virtualFrames = 0;
	// Any thread may step a timer.
	std::mutex virtualMutex;
	// While an interruption holds the context aside the device is paused too
	// (a loopback device renders silence), as the session would silence it.
	std::atomic<bool> contextPaused{false};
	ALCboolean (*devicePause)(ALCdevice *) = nullptr;
	ALCboolean (*deviceResume)(ALCdevice *) = nullptr;
	// Set in loopback mode, where the constructor throws if the function can't be found.
	void (*renderSamples)(ALCdevice *, ALCvoid *, ALCsizei) = nullptr;
};

} // openal
} // audio
} // voze
