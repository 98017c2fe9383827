/*
 * Runs the sound decoders over fixture files and checks which decoder is chosen, what format it
 * reports and what samples come out. Most tests go through the module's newDecoder, as a caller
 * would; the WaveDecoder tests construct that class directly, because the module picks another
 * decoder for "wav". Output is pulled by calling decode until it returns nothing more, and only
 * then is a decoder expected to report that it is finished.
 */
#include "modules/sound/rezidur/CoreAudioDecoder.h"
#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "modules/sound/rezidur/Sound.h"
#include "modules/sound/rezidur/VorbisDecoder.h"
#include "modules/sound/rezidur/WaveDecoder.h"
#include "common/Exception.h"
#include "sound_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

using namespace voze;
using namespace voze::sound;

namespace
{

// One module serves the tests here; each test asks it for decoders of its own, so positions are
// not shared.
rezidur::Sound soundModule;

// The extension comes from the fixture's name, so that name decides which decoder is under test.
StrongRef<Decoder> open(const std::string &name, int bufferSize = 16384)
{
	auto data = loadFixture(name);
	Decoder *d = soundModule.newDecoder(data, extensionOf(name), bufferSize);
	return StrongRef<Decoder>(d, StrongRef<Decoder>::ACQUIRE);
}

// Frames in all of the decoder's remaining output.
int64_t drainFrames(Decoder *d)
{
	int64_t bytes = 0;
	int n;
	// decode returns the number of bytes it put in the buffer; zero or less ends the loop.
	while ((n = d->decode()) > 0)
		bytes += n;
	// The divisor is the size of one frame in bytes. Half a second of 16-bit mono at 44100 Hz is
	// 44100 bytes, and 44100 / (1 * 16 / 8) gives 22050 frames.
	return bytes / (d->getChannels() * d->getBitDepth() / 8);
}

struct Choice
{
	const char *extension;
	const char *decoder; // "" when none accepts
};

} // anonymous namespace

TEST(DecoderChoice, ByExtension)
{
	const Choice table[] = {
		{ "mod", "ModPlug" }, { "xm", "ModPlug" }, { "s3m", "ModPlug" }, { "it", "ModPlug" },
		{ "mid", "ModPlug" }, { "ogg", "Vorbis" }, { "oga", "Vorbis" }, { "ogv", "Vorbis" },
		{ "wav", "CoreAudio" }, { "aif", "CoreAudio" }, { "aiff", "CoreAudio" }, { "aifc", "CoreAudio" },
		{ "caf", "CoreAudio" }, { "au", "CoreAudio" }, { "snd", "CoreAudio" }, { "flac", "CoreAudio" },
		{ "mp3", "CoreAudio" }, { "txt", "" }, { "", "" }, { "m4a", "" },
	};
	for (const Choice &c : table)
	{
		std::string want = c.decoder;
		std::string got;
		// The first decoder that accepts wins, so the order of these checks matters: "wav" gives
		// CoreAudio although WaveDecoder accepts it as well.
		if (rezidur::ModPlugDecoder::accepts(c.extension))
			got = "ModPlug";
		else if (rezidur::VorbisDecoder::accepts(c.extension))
			got = "Vorbis";
		else if (rezidur::CoreAudioDecoder::accepts(c.extension))
			got = "CoreAudio";
		else if (rezidur::WaveDecoder::accepts(c.extension))
			got = "Wave";
		EXPECT_EQ(got, want) << c.extension;
	}
	// The platform list is compared case-sensitively; the module lower-cases first.
	EXPECT_FALSE(rezidur::CoreAudioDecoder::accepts("WAV"));
	EXPECT_TRUE(rezidur::WaveDecoder::accepts("wav"));
}

TEST(DecoderChoice, UpperCaseExtensionIsLowered)
{
	auto d = open("UPPER.OGG");
	// The cast shows that the Ogg decoder itself was picked, not merely that some decoder came
	// back.
	EXPECT_NE(dynamic_cast<rezidur::VorbisDecoder *>(d.get()), nullptr);
}

TEST(DecoderChoice, UnknownExtensionGivesNoDecoder)
{
	auto data = loadFixture("mono16.wav");
	// The data is a valid WAVE file, so the null result shows that the extension decides and the
	// content is not probed.
	EXPECT_EQ(soundModule.newDecoder(data, "xyz", 16384), nullptr);
}

struct Format
{
	const char *file;
	int channels;
	int bits;
	int rate;
	// In seconds; a negative value means the length is not compared and any output will do.
	double duration;
};

TEST(Decoders, FormatOfEachFixture)
{
	// Bits are those of the decoded output, not of the file: 24-bit and float sources come out as
	// 16, while 8-bit sources stay at 8.
	const Format table[] = {
		{ "mono16.wav", 1, 16, 44100, 0.5 },
		{ "stereo16.wav", 2, 16, 22050, 0.25 },
		{ "mono8.wav", 1, 8, 8000, 1.0 },
		{ "stereo24.wav", 2, 16, 48000, 0.5 },
		{ "mono32f.wav", 1, 16, 44100, 0.5 },
		{ "mono64f.wav", 1, 16, 44100, 0.5 },
		{ "stereo16.aiff", 2, 16, 44100, 0.5 },
		{ "stereo16.aif", 2, 16, 44100, 0.5 },
		{ "mono16.flac", 1, 16, 44100, 0.5 },
		{ "mono8.au", 1, 8, 11025, 0.5 },
		{ "stereo.ogg", 2, 16, 22050, 0.25 },
		{ "mono.ogg", 1, 16, 44100, 0.5 },
		{ "mono.mp3", 1, 16, 44100, 0.5 },
		{ "song.mod", 2, 16, 44100, -1 },
	};
	for (const Format &f : table)
	{
		SCOPED_TRACE(f.file);
		auto d = open(f.file);
		EXPECT_EQ(d->getChannels(), f.channels);
		EXPECT_EQ(d->getBitDepth(), f.bits);
		EXPECT_EQ(d->getSampleRate(), f.rate);
		int64_t frames = drainFrames(d);
		EXPECT_TRUE(d->isFinished());
		if (f.duration > 0)
		{
			// MP3 adds encoder delay and padding; the others are exact.
			double slack = std::string(f.file).find("mp3") != std::string::npos ? 0.1 : 0.002;
			EXPECT_NEAR(d->getDuration(), f.duration, slack);
			// The length is checked a second time from the frames really produced, so a correct
			// header with missing samples would still fail. A slack of 0.002 seconds is about 88
			// frames at 44100 Hz.
			EXPECT_NEAR((double) frames / f.rate, f.duration, slack);
		}
		else
			EXPECT_GT(frames, 0);
	}
}

// A 440 Hz tone at half scale must come out as one: this catches wrong
// sample conversions (24-bit, float, 8-bit) that still have the right size.
TEST(Decoders, ToneSurvivesConversion)
{
	for (const char *file : { "mono16.wav", "mono8.wav", "stereo24.wav", "mono32f.wav", "mono64f.wav",
	                          "mono16.flac", "mono.ogg", "mono.mp3" })
	{
		SCOPED_TRACE(file);
		auto d = open(file);
		// One chunk is enough: 16384 bytes of 16-bit mono are 8192 frames, about 82 periods of the
		// tone at 44100 Hz.
		int n = d->decode();
		ASSERT_GT(n, 0);
		int ch = d->getChannels();
		double peak = 0, sum = 0;
		int count = 0;
		// The bound counts samples of all channels, and stepping by the channel count reads just
		// the first channel.
		for (int i = 0; i < n / (d->getBitDepth() / 8); i += ch, count++)
		{
			// 16-bit samples are signed, but 8-bit ones are unsigned with silence at 128, which
			// must be subtracted before scaling.
			double v = d->getBitDepth() == 16 ? ((int16_t *) d->getBuffer())[i] / 32767.0
			                                  : (((uint8_t *) d->getBuffer())[i] - 128) / 127.0;
			peak = std::max(peak, std::fabs(v));
			sum += v;
		}
		EXPECT_NEAR(peak, 0.5, 0.03);
		// A tone averages to about zero, so a wrong sign or offset in the conversion shows up here
		// even if the peak looks right.
		EXPECT_NEAR(sum / count, 0.0, 0.02);
	}
}

TEST(Decoders, SeekAndRewind)
{
	for (const char *file : { "long.wav", "long.ogg", "mono16.flac", "song.mod" })
	{
		SCOPED_TRACE(file);
		auto d = open(file);
		int64_t total = drainFrames(d);
		ASSERT_TRUE(d->isFinished());
		// Called on a drained decoder: rewind must clear the finished state as well as move the
		// position, or the next drain would come up short.
		ASSERT_TRUE(d->rewind());
		EXPECT_FALSE(d->isFinished());
		EXPECT_EQ(drainFrames(d), total);

		ASSERT_TRUE(d->seek(0.25f));
		EXPECT_FALSE(d->isFinished());
		int64_t rest = drainFrames(d);
		// For mono16.flac, 22050 frames less the 11025 skipped leaves 11025. The tolerance is a
		// hundredth of a second, 441 frames, as a seek need not land on the exact frame.
		EXPECT_NEAR((double) rest, (double) total - 0.25 * d->getSampleRate(), d->getSampleRate() * 0.01);
	}
}

TEST(Decoders, CloneStartsAtTheBeginning)
{
	auto d = open("mono.ogg");
	int64_t total = drainFrames(d);
	// Cloned after the original has been drained, so a copied position would leave the clone with
	// no output.
	StrongRef<Decoder> c(d->clone(), StrongRef<Decoder>::ACQUIRE);
	EXPECT_FALSE(c->isFinished());
	EXPECT_EQ(drainFrames(c), total);
	// The clone keeps the chunk size it was opened with.
	EXPECT_EQ(c->getSize(), d->getSize());
}

// Chunks hold whole sample frames, whatever size was asked for.
TEST(Decoders, ChunkSizeRoundsDownToWholeFrames)
{
	const struct
	{
		const char *file;
		int asked;
		int chunk;
	} table[] = {
		{ "stereo.ogg", 16383, 16380 },
		{ "song.mod", 16383, 16380 },
		{ "stereo16.wav", 16383, 16380 },
		{ "stereo24.wav", 10, 8 },
		{ "mono8.wav", 7, 7 },
		{ "stereo16.aiff", 3, 4 }, // never less than one frame
	};
	for (const auto &row : table)
	{
		SCOPED_TRACE(row.file);
		auto d = open(row.file, row.asked);
		// 16383 bytes hold 4095 whole frames of 4 bytes, hence 16380. The 24-bit file is measured
		// by its 16-bit output, so 10 becomes 8, two frames of 4 bytes, where 6-byte source frames
		// would have given 6.
		EXPECT_EQ(d->getSize(), row.chunk);
		int64_t total = 0;
		int n;
		while ((n = d->decode()) > 0)
		{
			EXPECT_EQ(n % (d->getChannels() * d->getBitDepth() / 8), 0);
			total += n;
		}
		EXPECT_GT(total, 0);
	}
}

TEST(Decoders, InvalidBufferSizes)
{
	auto data = loadFixture("mono16.wav");
	// A small positive size is raised to one frame, but zero and negative sizes are errors.
	for (int size : { 0, -1, -16384 })
		EXPECT_THROW(soundModule.newDecoder(data, "wav", size), Exception) << size;
}

// A song whose order list jumps back to its start ends after one pass.
TEST(Decoders, TrackerModuleWithBackwardJumpEnds)
{
	auto d = open("loop.mod");
	// If the jump were followed for ever this call would not return, so reaching the next line is
	// part of the test.
	int64_t frames = drainFrames(d);
	EXPECT_TRUE(d->isFinished());
	double seconds = (double) frames / 44100;
	EXPECT_GT(seconds, 1.0);
	EXPECT_LT(seconds, 60.0);
	// The reported duration has to count the single pass too.
	EXPECT_NEAR(seconds, d->getDuration(), 0.5);
}

struct Broken
{
	const char *file;
	const char *ext; // decoded as this extension
	// Compared in full, so a reworded error needs its row changed as well.
	const char *message;
};

TEST(Decoders, DamagedFilesAreRefused)
{
	const Broken table[] = {
		{ "zero_channels.wav", "wav", "Could open audio file for decoding." },
		{ "zero_rate.wav", "wav", "Could open audio file for decoding." },
		{ "truncated.wav", "wav", "Could open audio file for decoding." },
		{ "truncated.ogg", "ogg", "Could not read Ogg bitstream" },
		{ "garbage.ogg", "ogg", "Could not read Ogg bitstream" },
		{ "garbage.mod", "mod", "Could not load file with ModPlug." },
		{ "garbage.mp3", "mp3", "Could open audio file for decoding." },
	};
	for (const Broken &b : table)
	{
		SCOPED_TRACE(b.file);
		auto data = loadFixture(b.file);
		try
		{
			Decoder *d = soundModule.newDecoder(data, b.ext, 16384);
			// libsndfile may accept what it can partly read; it must still end.
			drainFrames(d);
			d->release();
			ADD_FAILURE() << "accepted";
		}
		catch (const Exception &e)
		{
			EXPECT_STREQ(e.what(), b.message);
		}
	}
}

TEST(WaveDecoder, DamagedHeadersAreRefusedClearly)
{
	// The header is judged in order: a truncated file is reported for its RIFF size, which no
	// longer fits, before its data chunk is looked at. The Ogg file passed as "wav" shows that
	// here the content is checked and not just the extension.
	const Broken table[] = {
		{ "zero_channels.wav", "wav", "Could not open WAVE: invalid channel count 0" },
		{ "zero_rate.wav", "wav", "Could not open WAVE: invalid sample rate 0" },
		{ "huge_data.wav", "wav", "Could not open WAVE: the 'data' chunk is larger than the file" },
		{ "huge_riff.wav", "wav", "Could not open WAVE: the RIFF size is larger than the file" },
		{ "truncated.wav", "wav", "Could not open WAVE: the RIFF size is larger than the file" },
		{ "mono.ogg", "wav", "Could not open WAVE: not a RIFF WAVE file" },
		{ "quad.wav", "wav", "Multichannel audio not supported" },
	};
	for (const Broken &b : table)
	{
		SCOPED_TRACE(b.file);
		auto data = loadFixture(b.file);
		try
		{
			// Construction must throw; a decoder that opens at all is already a failure.
			rezidur::WaveDecoder d(data, b.ext, 16384);
			ADD_FAILURE() << "accepted";
		}
		catch (const Exception &e)
		{
			EXPECT_STREQ(e.what(), b.message);
		}
	}
}

TEST(WaveDecoder, ReadsEverySampleFormat)
{
	for (const Format &f : std::initializer_list<Format>{
	         { "mono16.wav", 1, 16, 44100, 0.5 },
	         { "mono8.wav", 1, 8, 8000, 1.0 },
	         { "stereo24.wav", 2, 16, 48000, 0.5 },
	         { "mono32f.wav", 1, 16, 44100, 0.5 },
	         { "mono64f.wav", 1, 16, 44100, 0.5 } })
	{
		SCOPED_TRACE(f.file);
		auto data = loadFixture(f.file);
		rezidur::WaveDecoder d(data, "wav", 16384);
		EXPECT_EQ(d.getChannels(), f.channels);
		EXPECT_EQ(d.getBitDepth(), f.bits);
		EXPECT_EQ(d.getSampleRate(), f.rate);
		EXPECT_DOUBLE_EQ(d.getDuration(), f.duration);
		// Exact, with no slack: 0.5 seconds at 44100 Hz must give 22050 frames.
		EXPECT_EQ(drainFrames(&d), (int64_t) (f.duration * f.rate));

		// The same samples as the platform decoder gives for the same file.
		auto other = open(f.file);
		data = loadFixture(f.file);
		// The first decoder is drained by now, so a new one is needed to compare from the first
		// sample.
		rezidur::WaveDecoder w(data, "wav", 16384);
		int a = w.decode(), b = other->decode();
		// Equal byte counts let one index serve both buffers below.
		ASSERT_EQ(a, b);
		int diff = 0;
		// Samples are compared only for 16-bit output, two bytes each; for mono8.wav the loop does
		// not run and the equal size is the whole check.
		for (int i = 0; i < a / 2 && f.bits == 16; i++)
			diff = std::max(diff, std::abs(((int16_t *) w.getBuffer())[i] - ((int16_t *) other->getBuffer())[i]));
		// A difference of one step is allowed, since the two decoders may round differently when
		// reducing 24-bit or float samples.
		EXPECT_LE(diff, 1);
	}
}
