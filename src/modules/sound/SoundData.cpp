/*
 * Holds a whole sound as one malloc'd block of interleaved samples and converts single samples to
 * and from floats around -1 to 1. The block is filled either by draining a Decoder under its lock
 * or by load, which validates the format and then copies the given bytes or writes silence. The
 * object owns the block and frees it in the destructor; size, channels and bitDepth describe it
 * and must change together with it.
 */
#include "modules/sound/SoundData.h"
#include "modules/sound/Decoder.h"
#include "common/Exception.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace voze
{
namespace sound
{

namespace
{

// Truncates toward zero and keeps the low `bits` bits, the way a sample store
// wraps out-of-range values. NaN and infinities store 0 instead of the
// undefined result of a float-to-integer conversion.
int64_t wrapSample(float v, int bits)
{
	double t = std::trunc((double) v);
	if (!std::isfinite(t))
		return 0;
	double m = (double) (1LL << bits);
	t = std::fmod(t, m);
	// fmod keeps the sign of its first operand, so negative values are moved up into range: -1 at
	// 16 bits becomes 65535, which the caller's cast turns back into -1.
	if (t < 0)
		t += m;
	return (int64_t) t;
}

} // anonymous namespace

SoundData::SoundData(Decoder *decoder)
{
	// The whole decode is one use: a source playing the same decoder waits.
	std::lock_guard<std::mutex> lock(decoder->getMutex());

	int bits = decoder->getBitDepth();
	if (bits != 8 && bits != 16)
		throw Exception("Invalid bit depth: %d", bits);

	size_t capacity = 524288;
	size_t used = 0;
	uint8_t *block = (uint8_t *) malloc(capacity);
	if (block == nullptr)
		throw Exception("Not enough memory.");

	int decoded;
	// A negative result from decode ends the loop just as 0 does, and what was decoded so far is
	// kept.
	while ((decoded = decoder->decode()) > 0)
	{
		if ((uint64_t) used + (uint64_t) decoded > MAX_BYTES)
		{
			free(block);
			throw Exception("Sound data too large: the decoded sound needs more than %llu bytes.",
			                (unsigned long long) MAX_BYTES);
		}
		if (used + (size_t) decoded > capacity)
		{
			size_t wanted = capacity;
			// Doubling keeps the number of reallocations low. With 524288 bytes used and 16384
			// more to add, 540672 are needed and the capacity becomes 1048576.
			while (used + (size_t) decoded > wanted)
			{
				if (wanted > std::numeric_limits<size_t>::max() / 2)
				{
					free(block);
					throw Exception("Not enough memory.");
				}
				wanted *= 2;
			}
			// A failed realloc leaves the old block allocated, so the result goes into its own
			// pointer and the old block can still be freed.
			uint8_t *grown = (uint8_t *) realloc(block, wanted);
			if (grown == nullptr)
			{
				free(block);
				throw Exception("Not enough memory.");
			}
			block = grown;
			capacity = wanted;
		}
		memcpy(block + used, decoder->getBuffer(), (size_t) decoded);
		used += (size_t) decoded;
	}

	// Zero bytes are excluded because realloc to size 0 may free the block. If shrinking fails,
	// the larger block simply stays in use.
	if (used < capacity && used > 0)
	{
		uint8_t *shrunk = (uint8_t *) realloc(block, used);
		if (shrunk != nullptr)
			block = shrunk;
	}

	data = block;
	size = used;
	channels = decoder->getChannels();
	bitDepth = bits;
	sampleRate = decoder->getSampleRate();
}

SoundData::SoundData(int samples, int sampleRate, int bitDepth, int channels, const void *initial)
{
	load(samples, sampleRate, bitDepth, channels, initial);
}

SoundData::~SoundData()
{
	free(data);
}

uint64_t SoundData::checkedSize(int64_t samples, int channels, int bits)
{
	// Computed in double: the product of the factors cannot overflow there,
	// and the bound is far below where doubles lose whole numbers.
	double bytes = (double) samples * (double) channels * (double) (bits / 8);
	if (bytes > (double) MAX_BYTES || samples > INT32_MAX)
		throw Exception("Sound data too large: %lld samples of %d channels at %d bits (at most %llu bytes and %d samples).",
		                (long long) samples, channels, bits, (unsigned long long) MAX_BYTES, INT32_MAX);
	return (uint64_t) samples * (uint64_t) channels * (uint64_t) (bits / 8);
}

void SoundData::load(int samples, int rate, int bits, int channels, const void *initial)
{
	if (samples <= 0)
		throw Exception("Invalid sample count: %d", samples);
	if (rate <= 0)
		throw Exception("Invalid sample rate: %d", rate);
	if (bits != 8 && bits != 16)
		throw Exception("Invalid bit depth: %d", bits);
	if (channels <= 0)
		throw Exception("Invalid channel count: %d", channels);

	uint64_t bytes = checkedSize(samples, channels, bits);
	uint8_t *block = (uint8_t *) malloc((size_t) bytes);
	if (block == nullptr)
		throw Exception("Not enough memory.");

	if (initial != nullptr)
		memcpy(block, initial, (size_t) bytes);
	else
		memset(block, bits == 8 ? 128 : 0, (size_t) bytes);

	// The old block goes only after the new one is ready, so a throw above leaves the object as it
	// was.
	free(data);
	data = block;
	size = bytes;
	sampleRate = rate;
	bitDepth = bits;
	this->channels = channels;
}

int SoundData::getSampleCount() const
{
	// Counts frames, not single samples: 400 bytes of 16-bit stereo are 100 frames, while
	// setSample and getSample accept indices 0 to 199.
	return (int) ((size / (uint64_t) channels) / (uint64_t) (bitDepth / 8));
}

float SoundData::getDuration() const
{
	uint64_t divisor = (uint64_t) channels * (uint64_t) sampleRate * (uint64_t) (bitDepth / 8);
	return (float) size / (float) divisor;
}

void SoundData::setSample(int i, float sample)
{
	if (i < 0 || (uint64_t) i >= size / (uint64_t) (bitDepth / 8))
		throw Exception("Attempt to set out-of-range sample!");

	if (bitDepth == 16)
	{
		// At 16 bits 1.0 stores 32767, but 2.0 gives 65534 and wraps to -2.
		int64_t v = wrapSample(sample * 32767.0f, 16);
		((int16_t *) data)[i] = (int16_t) (uint16_t) v;
	}
	else
	{
		// At 8 bits -1, 0 and 1 store 1, 128 and 255.
		int64_t v = wrapSample(sample * 127.0f + 128.0f, 8);
		data[i] = (uint8_t) v;
	}
}

float SoundData::getSample(int i) const
{
	if (i < 0 || (uint64_t) i >= size / (uint64_t) (bitDepth / 8))
		throw Exception("Attempt to get out-of-range sample!");

	if (bitDepth == 16)
		return (float) ((const int16_t *) data)[i] / 32767.0f;
	// A stored 0 reads back as -128/127, slightly below -1.
	return (float) ((int) data[i] - 128) / 127.0f;
}

} // sound
} // voze
