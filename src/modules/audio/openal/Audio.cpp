#include "modules/audio/openal/Audio.h"
#include "modules/audio/openal/Source.h"
#include "modules/audio/null/Audio.h"
#include "common/Exception.h"
#include "host/audiosession.h"
#include "host/automation.h"

#include <AL/alext.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace voze
{
namespace audio
{
namespace openal
{

namespace
{

// Indexed by DistanceModel in setDistanceModel, so the entries must stay in that enum's order.
const ALenum distanceModels[] = {
	AL_NONE,
	AL_INVERSE_DISTANCE,
	AL_INVERSE_DISTANCE_CLAMPED,
	AL_LINEAR_DISTANCE,
	AL_LINEAR_DISTANCE_CLAMPED,
	AL_EXPONENT_DISTANCE,
	AL_EXPONENT_DISTANCE_CLAMPED,
};

bool wantsLoopback()
{
	const char *device = getenv("VOZE_AUDIO_DEVICE");
	return device != nullptr && strcmp(device, "loopback") == 0;
}

} // anonymous namespace

Audio::Audio()
{
	// The device is opened here, so that a machine without one falls back to
	// the silent backend when the module loads, as before. The context, the
	// source pool and the refill thread (most of the cost: the mixer's
	// tables, 64 sources, a thread) wait for the first call that needs them,
	// so a game that plays nothing yet does not pay for them at start-up.
	// With a fixed time step the sound must follow the game's clock, not
	// the sound card's: a loopback device, mixed as the clock advances
	// (silently: nothing reaches a speaker).
	virtualClock = automation::hasFixedDelta();
	if (virtualClock)
		virtualFrames = (int64_t) llround(automation::getVirtualTime() * LOOPBACK_RATE);
	loopback = wantsLoopback() || virtualClock;
	if (loopback)
	{
		auto openLoopback = (ALCdevice * (*) (const ALCchar *)) alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
		renderSamples = (void (*)(ALCdevice *, ALCvoid *, ALCsizei)) alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
		outputDevice = openLoopback != nullptr && renderSamples != nullptr ? openLoopback(nullptr) : nullptr;
	}
	else if (automation::isHeadless())
	{
		// Headless runs have no sound card to speak of, but sources must
		// still play, advance and finish in real time: openal-soft's null
		// output mixes on its own clock.
		outputDevice = alcOpenDevice("No Output");
		if (outputDevice == nullptr)
			outputDevice = alcOpenDevice(nullptr);
	}
	else
		outputDevice = alcOpenDevice(nullptr);
	if (outputDevice == nullptr)
		throw Exception("Could not open device.");

	host::setAudioSessionCategory("AVAudioSessionCategoryAmbient");
	host::initAudioSessionInterruptionHandler();
}

bool Audio::start() const
{
	if (started.load(std::memory_order_acquire))
		return silent == nullptr;
	std::lock_guard<std::mutex> lock(startMutex);
	if (started.load(std::memory_order_relaxed))
		return silent == nullptr;
	Audio *self = const_cast<Audio *>(this);
	try
	{
		self->startContext();
	}
	catch (const Exception &e)
	{
		// A device that cannot hold a context or the pool: the game goes on
		// silently, as it would on the silent backend chosen when the module
		// loads without a device.
		printf("%s\n", e.what());
		self->silent.reset(new null::Audio());
		self->silent->setVolume(pendingVolume);
		if (modelChosen)
			self->silent->setDistanceModel(currentModel);
	}
	started.store(true, std::memory_order_release);
	return silent == nullptr;
}

void Audio::startContext()
{
	// A loopback device needs its output format spelled out; a real device
	// takes its own defaults.
	const ALCint loopbackAttributes[] = {
		ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
		ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
		ALC_FREQUENCY, LOOPBACK_RATE,
		ALC_HRTF_SOFT, ALC_FALSE,
		0
	};
	alContext = alcCreateContext(outputDevice, loopback ? loopbackAttributes : nullptr);
	if (alContext == nullptr)
		throw Exception("Could not create context.");

	if (!alcMakeContextCurrent(alContext) || alcGetError(outputDevice) != ALC_NO_ERROR)
	{
		alcDestroyContext(alContext);
		alContext = nullptr;
		throw Exception("Could not make context current.");
	}

	if (!loopback && alcIsExtensionPresent(outputDevice, "ALC_SOFT_pause_device"))
	{
		devicePause = (ALCboolean (*)(ALCdevice *)) alcGetProcAddress(outputDevice, "alcDevicePauseSOFT");
		deviceResume = (ALCboolean (*)(ALCdevice *)) alcGetProcAddress(outputDevice, "alcDeviceResumeSOFT");
	}

	try
	{
		sourcePool.set(new Pool(), StrongRef<Pool>::ACQUIRE);
	}
	catch (const Exception &)
	{
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(alContext);
		alContext = nullptr;
		throw;
	}

	// Settings made before the start, applied to the new listener.
	alListenerf(AL_GAIN, pendingVolume);
	alDistanceModel(distanceModels[currentModel]);

	refillThread = std::thread(&Audio::poolThread, this);

	// An interruption that came before the start holds the new context aside.
	if (contextPaused)
	{
		sourcePool->suspend();
		alcMakeContextCurrent(nullptr);
		if (devicePause != nullptr)
			devicePause(outputDevice);
	}
}

Audio::~Audio()
{
	host::destroyAudioSessionInterruptionHandler();
	if (started && !silent)
	{
		{
			std::lock_guard<std::mutex> lock(finishMutex);
			finishFlag = true;
		}
		refillThread.join();

		sourcePool->close();
		sourcePool.set(nullptr);

		alcMakeContextCurrent(nullptr);
		alcDestroyContext(alContext);
	}
	alcCloseDevice(outputDevice);
}

void Audio::poolThread()
{
	pthread_setname_np(pthread_self(), "AudioPool");
	for (;;)
	{
		{
			std::lock_guard<std::mutex> lock(finishMutex);
			if (finishFlag)
				return;
		}
		sourcePool->update();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

audio::Source *Audio::newSource(sound::Decoder *decoder)
{
	if (!start())
		return silent->newSource(decoder);
	return new Source(sourcePool, decoder);
}

audio::Source *Audio::newSource(sound::SoundData *soundData)
{
	if (!start())
		return silent->newSource(soundData);
	return new Source(sourcePool, soundData);
}

int Audio::getSourceCount() const
{
	if (!start())
		return silent->getSourceCount();
	return sourcePool->getSourceCount();
}

int Audio::getMaxSources() const
{
	if (!start())
		return silent->getMaxSources();
	return sourcePool->getMaxSources();
}

bool Audio::play(audio::Source *source)
{
	return source->play();
}

void Audio::stop(audio::Source *source)
{
	source->stop();
}

void Audio::stop()
{
	if (!start())
		return;
	sourcePool->stop();
}

void Audio::pause(audio::Source *source)
{
	source->pause();
}

void Audio::pause()
{
	if (!start())
		return;
	sourcePool->pause();
}

void Audio::resume(audio::Source *source)
{
	source->resume();
}

void Audio::resume()
{
	if (!start())
		return;
	sourcePool->resume();
}

void Audio::pauseContext()
{
	std::lock_guard<std::mutex> lock(startMutex);
	if (!started)
	{
		// Nothing plays yet; the context starts held aside (see startContext).
		contextPaused = true;
		return;
	}
	if (silent)
		return;
	// The refill thread stops touching sources first: with no context
	// current its state reads would fail and it would reclaim them all.
	sourcePool->suspend();
	alcMakeContextCurrent(nullptr);
	if (!contextPaused.exchange(true) && devicePause != nullptr)
		devicePause(outputDevice);
}

void Audio::resumeContext()
{
	std::lock_guard<std::mutex> lock(startMutex);
	if (!started)
	{
		contextPaused = false;
		return;
	}
	if (silent)
		return;
	if (alContext != nullptr && alcGetCurrentContext() != alContext)
		alcMakeContextCurrent(alContext);
	if (contextPaused.exchange(false) && deviceResume != nullptr)
		deviceResume(outputDevice);
	sourcePool->unsuspend();
}

void Audio::rewind(audio::Source *source)
{
	source->rewind();
}

void Audio::rewind()
{
	if (!start())
		return;
	sourcePool->rewind();
}

void Audio::setVolume(float volume)
{
	std::lock_guard<std::mutex> lock(startMutex);
	if (!started)
	{
		// OpenAL would refuse a negative gain and keep the old one.
		if (volume >= 0.0f)
			pendingVolume = volume;
		return;
	}
	if (silent)
		return silent->setVolume(volume);
	alListenerf(AL_GAIN, volume);
}

float Audio::getVolume() const
{
	std::lock_guard<std::mutex> lock(startMutex);
	if (!started)
		return pendingVolume;
	if (silent)
		return silent->getVolume();
	ALfloat volume = 1.0f;
	alGetListenerf(AL_GAIN, &volume);
	return volume;
}

void Audio::getPosition(float *v) const
{
	if (!start())
		return silent->getPosition(v);
	alGetListenerfv(AL_POSITION, v);
}

void Audio::setPosition(const float *v)
{
	if (!start())
		return silent->setPosition(v);
	alListenerfv(AL_POSITION, v);
}

void Audio::getOrientation(float *v) const
{
	if (!start())
		return silent->getOrientation(v);
	alGetListenerfv(AL_ORIENTATION, v);
}

void Audio::setOrientation(const float *v)
{
	if (!start())
		return silent->setOrientation(v);
	alListenerfv(AL_ORIENTATION, v);
}

void Audio::getVelocity(float *v) const
{
	if (!start())
		return silent->getVelocity(v);
	alGetListenerfv(AL_VELOCITY, v);
}

void Audio::setVelocity(const float *v)
{
	if (!start())
		return silent->setVelocity(v);
	alListenerfv(AL_VELOCITY, v);
}

void Audio::setDopplerScale(float scale)
{
	if (!start())
		return silent->setDopplerScale(scale);
	if (scale >= 0.0f)
		alDopplerFactor(scale);
}

float Audio::getDopplerScale() const
{
	if (!start())
		return silent->getDopplerScale();
	return alGetFloat(AL_DOPPLER_FACTOR);
}

Audio::DistanceModel Audio::getDistanceModel() const
{
	std::lock_guard<std::mutex> lock(startMutex);
	if (silent)
		return silent->getDistanceModel();
	return currentModel;
}

void Audio::setDistanceModel(DistanceModel model)
{
	if ((int) model < 0 || model >= DISTANCE_MAX_ENUM)
		return;
	std::lock_guard<std::mutex> lock(startMutex);
	currentModel = model;
	modelChosen = true;
	if (silent)
		silent->setDistanceModel(model);
	else if (started)
		alDistanceModel(distanceModels[model]);
}

bool Audio::renderLoopback(float *out, int frames, bool refill)
{
	if (!loopback || !start())
		return false;
	// Small slices with a refill turn before each, so streams are refilled
	// however fast the caller renders.
	const int slice = 512;
	while (frames > 0)
	{
		int n = frames < slice ? frames : slice;
		if (contextPaused)
			memset(out, 0, sizeof(float) * 2 * (size_t) n);
		else
		{
			if (refill)
				sourcePool->update();
			renderSamples(outputDevice, out, n);
		}
		out += 2 * n;
		frames -= n;
	}
	return true;
}

void Audio::followVirtualClock()
{
	if (!virtualClock)
		return;
	std::lock_guard<std::mutex> lock(virtualMutex);
	const int64_t target = (int64_t) llround(automation::getVirtualTime() * LOOPBACK_RATE);
	float scratch[2 * 512];
	while (virtualFrames < target)
	{
		int n = (int) std::min<int64_t>(target - virtualFrames, 512);
		renderLoopback(scratch, n);
		virtualFrames += n;
	}
}

} // openal
} // audio
} // voze
