/*
 * Checks SoundData in two ways: built directly from counts and formats, and filled from a decoder.
 * The direct tests cover rejected arguments, initial silence, index bounds and the rounding of
 * float samples to stored integers. The decoder test opens fixtures through the module and
 * compares the result with a separate decoding pass, byte for byte.
 */
#include "modules/sound/SoundData.h"
#include "modules/sound/rezidur/Sound.h"
#include "common/Exception.h"
#include "sound_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace voze;
using namespace voze::sound;

TEST(SoundData, CreationErrors)
{
	const struct
	{
		int samples, rate, bits, channels;
		const char *message;
	} table[] = {
		{ 0, 44100, 16, 2, "Invalid sample count: 0" },
		{ -5, 44100, 16, 2, "Invalid sample count: -5" },
		{ 10, 0, 16, 2, "Invalid sample rate: 0" },
		{ 10, 44100, 24, 2, "Invalid bit depth: 24" },
		{ 10, 44100, 16, 0, "Invalid channel count: 0" },
	};
	for (const auto &row : table)
	{
		try
		{
			SoundData sd(row.samples, row.rate, row.bits, row.channels);
			// Reached only when the constructor accepts the row, since a throw skips to the
			// handler.
			ADD_FAILURE() << row.message;
		}
		catch (const Exception &e)
		{
			EXPECT_STREQ(e.what(), row.message);
		}
	}
}

TEST(SoundData, SilenceAndCounts)
{
	SoundData s16(100, 44100, 16, 2);
	// 100 samples in 2 channels at 2 bytes each make 400 bytes. getSample counts single values
	// across both channels, so 199 is the last valid index.
	EXPECT_EQ(s16.getSize(), 400u);
	EXPECT_EQ(s16.getSampleCount(), 100);
	EXPECT_FLOAT_EQ(s16.getDuration(), 100.0f / 44100.0f);
	EXPECT_EQ(s16.getSample(199), 0.0f);
	EXPECT_THROW(s16.getSample(200), Exception);
	EXPECT_THROW(s16.getSample(-1), Exception);
	EXPECT_THROW(s16.setSample(200, 0), Exception);

	SoundData s8(10, 8000, 8, 1);
	// 8-bit samples are unsigned, with silence at the midpoint 128 and not at 0.
	for (size_t i = 0; i < s8.getSize(); i++)
		EXPECT_EQ(((uint8_t *) s8.getData())[i], 128);
}

TEST(SoundData, SampleConversions)
{
	// Fractions are cut off, not rounded: 0.5 * 32767 = 16383.5 is stored as 16383, and 0.5 * 127
	// + 128 = 191.5 as 191. Reading 191 back gives (191 - 128) / 127.
	const struct
	{
		int bits;
		float value;
		int stored;   // the raw sample afterwards
		float reads;  // getSample afterwards
	} table[] = {
		{ 16, 1.0f, 32767, 1.0f },
		{ 16, -1.0f, -32767, -1.0f },
		{ 16, 0.5f, 16383, 16383 / 32767.0f },
		{ 16, -0.5f, -16383, -16383 / 32767.0f },
		{ 16, 2.0f, -2, -2 / 32767.0f }, // not clamped: the low 16 bits of 65534
		{ 16, NAN, 0, 0.0f },
		{ 8, 1.0f, 255, 1.0f },
		{ 8, -1.0f, 1, -1.0f },
		{ 8, 0.0f, 128, 0.0f },
		{ 8, 0.5f, 191, 63 / 127.0f },
		{ 8, 2.0f, 126, -2 / 127.0f }, // 382 keeps its low 8 bits
	};
	for (const auto &row : table)
	{
		SCOPED_TRACE(std::to_string(row.bits) + " bits, value " + std::to_string(row.value));
		SoundData sd(4, 44100, row.bits, 1);
		sd.setSample(2, row.value);
		int raw = row.bits == 16 ? ((int16_t *) sd.getData())[2] : ((uint8_t *) sd.getData())[2];
		EXPECT_EQ(raw, row.stored);
		EXPECT_FLOAT_EQ(sd.getSample(2), row.reads);
	}
}

TEST(SoundData, FromDecoderHoldsTheWholeSound)
{
	rezidur::Sound module;
	for (const char *file : { "long.wav", "mono8.wav", "stereo.ogg" })
	{
		SCOPED_TRACE(file);
		auto data = loadFixture(file);
		StrongRef<Decoder> d(module.newDecoder(data, extensionOf(file), 1000), StrongRef<Decoder>::ACQUIRE);
		StrongRef<SoundData> sd(module.newSoundData(d), StrongRef<SoundData>::ACQUIRE);
		EXPECT_EQ(sd->getChannels(), d->getChannels());
		EXPECT_EQ(sd->getBitDepth(), d->getBitDepth());
		EXPECT_EQ(sd->getSampleRate(), d->getSampleRate());
		EXPECT_NEAR(sd->getDuration(), d->getDuration(), 0.001);

		// Same bytes as a second decoder delivers.
		StrongRef<Decoder> again(d->clone(), StrongRef<Decoder>::ACQUIRE);
		std::vector<char> all;
		int n;
		while ((n = again->decode()) > 0)
			all.insert(all.end(), (char *) again->getBuffer(), (char *) again->getBuffer() + n);
		// An assertion, because memcmp below reads all.size() bytes from both buffers and needs
		// equal lengths.
		ASSERT_EQ(all.size(), sd->getSize());
		EXPECT_EQ(memcmp(all.data(), sd->getData(), all.size()), 0);
	}
}
