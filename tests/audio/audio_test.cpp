#include "modules/audio/openal/Audio.h"
#include "modules/audio/openal/Source.h"
#include "modules/sound/rezidur/Sound.h"
#include "host/audiosession.h"
#include "../sound/sound_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace voze;

namespace
{

class AudioTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Set before the module is constructed, since renderLoopback needs the loopback device.
		setenv("VOZE_AUDIO_DEVICE", "loopback", 1);
		audio = new audio::openal::Audio();
		Module::registerInstance(audio);
	}

	// The registry holds no reference of its own, so dropping the creator's one destroys the
	// module. The sources held in a test body are gone by then, because locals end before TearDown
	// runs.
	void TearDown() override { audio->release(); }

	// The source comes with its creator's reference, so callers wrap it with ACQUIRE. The chunk
	// size of 16384 bytes is what the timing in the refill test is based on.
	audio::Source *streamOf(const std::string &name)
	{
		auto data = loadFixture(name);
		StrongRef<sound::Decoder> d(sounds.newDecoder(data, extensionOf(name), 16384), StrongRef<sound::Decoder>::ACQUIRE);
		return audio->newSource(d);
	}

	// Amplitude of a 440 Hz tone in the next `seconds` of the left channel.
	double level440(double seconds, bool refill = true)
	{
		// The short windows hold whole cycles of the tone: 0.1 s is 4410 frames or 44 cycles, 0.05
		// s is 2205 frames or 22 cycles. A partial cycle would skew the measured level.
		int frames = (int) (seconds * 44100);
		std::vector<float> buf((size_t) frames * 2);
		EXPECT_TRUE(audio->renderLoopback(buf.data(), frames, refill));
		// Correlating with both cosine and sine makes the result independent of the phase. A tone
		// of amplitude A over n frames gives a magnitude of A * n / 2, which the factor 2 / n
		// turns back into A.
		double re = 0, im = 0;
		for (int i = 0; i < frames; i++)
		{
			double w = 2 * M_PI * 440 * i / 44100;
			re += buf[(size_t) i * 2] * cos(w);
			im += buf[(size_t) i * 2] * sin(w);
		}
		return 2 * sqrt(re * re + im * im) / frames;
	}

	audio::openal::Audio *audio = nullptr;
	sound::rezidur::Sound sounds;
};

} // anonymous namespace

// The refill thread falls behind (here: it is held off) until OpenAL has
// played every queued buffer and stopped the source. The next refill starts
// it again instead of leaving it silent while the decoder drains.
TEST_F(AudioTest, StreamStoppedByARefillHiccupRestarts)
{
	StrongRef<audio::Source> s(streamOf("long.ogg"), StrongRef<audio::Source>::ACQUIRE);
	ASSERT_TRUE(s->play());
	EXPECT_GT(level440(0.1), 0.1);

	// 8 chunks of 16384 bytes hold 1.49 s of this stream.
	audio->getPool()->locked([&]() {
		// The queue holds 8 * 16384 = 131072 bytes, which at 88200 bytes a second is 1.486 s, so
		// 1.6 s drains it. The level is ignored, as the buffer is part tone and part silence.
		level440(1.6, false);
		EXPECT_TRUE(s->isStopped());
	});

	EXPECT_GT(level440(0.1), 0.1);
	EXPECT_FALSE(s->isStopped());
	// The stop must not be taken for the end of the stream, so the source still counts as playing.
	EXPECT_EQ(audio->getSourceCount(), 1);
}

TEST_F(AudioTest, InterruptionPausesAndResumesTheContext)
{
	StrongRef<audio::Source> s(streamOf("long.ogg"), StrongRef<audio::Source>::ACQUIRE);
	ASSERT_TRUE(s->play());
	EXPECT_GT(level440(0.05), 0.1);

	voze_audiosession_interruption(1);
	EXPECT_EQ(alcGetCurrentContext(), nullptr);
	// The refill thread keeps running but leaves the sources alone.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(audio->getSourceCount(), 1);
	EXPECT_LT(level440(0.05), 1e-4);

	voze_audiosession_interruption(0);
	EXPECT_NE(alcGetCurrentContext(), nullptr);
	EXPECT_EQ(audio->getSourceCount(), 1);
	EXPECT_GT(level440(0.05), 0.1);
	EXPECT_FALSE(s->isStopped());
}

TEST_F(AudioTest, BecomingActiveOrEnteringTheForegroundResumes)
{
	audio->getMaxSources(); // the context starts with the first use
	ALCcontext *context = alcGetCurrentContext();
	ASSERT_NE(context, nullptr);
	for (auto resume : { voze_audiosession_became_active, voze_audiosession_enter_foreground })
	{
		voze_audiosession_interruption(1);
		EXPECT_EQ(alcGetCurrentContext(), nullptr);
		resume();
		EXPECT_EQ(alcGetCurrentContext(), context);
	}
	// Already current: nothing changes.
	voze_audiosession_became_active();
	EXPECT_EQ(alcGetCurrentContext(), context);
	// An interruption whose type is not "began" ends one.
	voze_audiosession_interruption(1);
	voze_audiosession_interruption(7);
	EXPECT_EQ(alcGetCurrentContext(), context);
}

// Stopping needs a context; a source stopped during an interruption must
// still be silent once the context is back.
TEST_F(AudioTest, StopDuringAnInterruptionHoldsAfterIt)
{
	// The extension is handed to newDecoder, so both file formats go through the same sequence.
	for (const char *file : { "long.ogg", "long.wav" })
	{
		SCOPED_TRACE(file);
		StrongRef<audio::Source> s(streamOf(file), StrongRef<audio::Source>::ACQUIRE);
		ASSERT_TRUE(s->play());
		EXPECT_GT(level440(0.05), 0.1);
		voze_audiosession_interruption(1);
		s->stop();
		voze_audiosession_interruption(0);
		EXPECT_EQ(audio->getSourceCount(), 0);
		EXPECT_LT(level440(0.1), 1e-4);
		// Playing again shows that the stop made during the interruption does not carry over to a
		// later play.
		ASSERT_TRUE(s->play());
		EXPECT_GT(level440(0.1), 0.1);
		s->stop();
	}
}

TEST_F(AudioTest, PlayDuringAnInterruptionFails)
{
	StrongRef<audio::Source> s(streamOf("mono.ogg"), StrongRef<audio::Source>::ACQUIRE);
	voze_audiosession_interruption(1);
	EXPECT_FALSE(s->play());
	voze_audiosession_interruption(0);
	// The refused play leaves the source usable once the context is back.
	EXPECT_TRUE(s->play());
}

TEST(AudioSession, CategoryRequests)
{
	const struct
	{
		const char *asked;
		// Category, mode and options separated by spaces, with "none" when there are no options.
		const char *requested;
	} table[] = {
		{ "AVAudioSessionCategoryPlayback", "AVAudioSessionCategoryPlayback AVAudioSessionModeDefault none" },
		{ "AVAudioSessionCategorySoloAmbient", "AVAudioSessionCategorySoloAmbient AVAudioSessionModeDefault none" },
		{ "AVAudioSessionCategoryAmbient",
		  "AVAudioSessionCategoryAmbient AVAudioSessionModeDefault AVAudioSessionCategoryOptionMixWithOthers" },
		{ "", "AVAudioSessionCategoryAmbient AVAudioSessionModeDefault AVAudioSessionCategoryOptionMixWithOthers" },
		{ "Playback", "AVAudioSessionCategoryAmbient AVAudioSessionModeDefault AVAudioSessionCategoryOptionMixWithOthers" },
	};
	// A name that is not a full category name, such as "Playback", falls back to ambient with
	// mixing and still returns true. Each call replaces the request, so it is read right after.
	for (const auto &row : table)
	{
		EXPECT_TRUE(host::setAudioSessionCategory(row.asked));
		EXPECT_STREQ(voze_audiosession_request(), row.requested) << row.asked;
	}
}

TEST(AudioSession, EventsWithoutAnAudioModuleAreLogged)
{
	// Set up by hand, as this test creates no audio module.
	host::initAudioSessionInterruptionHandler();
	testing::internal::CaptureStdout();
	voze_audiosession_interruption(1);
	voze_audiosession_became_active();
	std::string out = testing::internal::GetCapturedStdout();
	host::destroyAudioSessionInterruptionHandler();
	EXPECT_EQ(out, "VozeAudioInterruptionListener could not get voze audio module\n"
	               "ERROR:could not get voze audio module\n");
}

TEST(AudioModule, TheAudioModuleSetsTheAmbientCategory)
{
	// Starts from another category, so the ambient request below can only come from the
	// constructor.
	host::setAudioSessionCategory("AVAudioSessionCategoryPlayback");
	setenv("VOZE_AUDIO_DEVICE", "loopback", 1);
	StrongRef<audio::openal::Audio> a(new audio::openal::Audio(), StrongRef<audio::openal::Audio>::ACQUIRE);
	EXPECT_STREQ(voze_audiosession_request(),
	             "AVAudioSessionCategoryAmbient AVAudioSessionModeDefault AVAudioSessionCategoryOptionMixWithOthers");
	EXPECT_STREQ(a->getName(), "voze.audio.openal");
	EXPECT_GE(a->getMaxSources(), 4);
	EXPECT_LE(a->getMaxSources(), 64);
}

// Loading the module opens the device only; the context, the pool and the
// refill thread start with the first call that needs them, and what the game
// set before that (volume, distance model, an interruption) holds after it.
TEST_F(AudioTest, ContextStartsWithTheFirstUseAndKeepsEarlierSettings)
{
	EXPECT_FALSE(audio->hasStarted());
	audio->setVolume(0.25f);
	audio->setVolume(-1.0f); // refused, as OpenAL refuses a negative gain
	audio->setDistanceModel(audio::Audio::DISTANCE_LINEAR);
	EXPECT_FLOAT_EQ(audio->getVolume(), 0.25f);
	EXPECT_EQ(audio->getDistanceModel(), audio::Audio::DISTANCE_LINEAR);
	EXPECT_FALSE(audio->hasStarted());

	EXPECT_GE(audio->getMaxSources(), 4);
	EXPECT_TRUE(audio->hasStarted());
	EXPECT_FLOAT_EQ(audio->getVolume(), 0.25f);
	EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
}

TEST_F(AudioTest, InterruptionBeforeTheStartHoldsTheNewContextAside)
{
	audio->pauseContext();
	EXPECT_FALSE(audio->hasStarted());
	EXPECT_GE(audio->getMaxSources(), 4);
	EXPECT_TRUE(audio->hasStarted());
	EXPECT_EQ(alcGetCurrentContext(), nullptr);
	EXPECT_LT(level440(0.05), 1e-4);
	audio->resumeContext();
	EXPECT_NE(alcGetCurrentContext(), nullptr);
	StrongRef<audio::Source> s(streamOf("long.ogg"), StrongRef<audio::Source>::ACQUIRE);
	ASSERT_TRUE(s->play());
	EXPECT_GT(level440(0.05), 0.1);
}
