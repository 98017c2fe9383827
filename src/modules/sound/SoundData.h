#pragma once

#include "common/Data.h"

#include <cstdint>

namespace voze
{
namespace sound
{

class Decoder;

// A whole sound decoded into memory: interleaved samples, 8-bit unsigned
// (silence at 128) or 16-bit signed native-endian (silence at 0).
class SoundData : public Data
{
public:
	// The most sample bytes one SoundData holds, as for ImageData: a count
	// computed by the game must not turn into an allocation that takes the
	// whole machine. 2^31 bytes are more than three hours of 16-bit stereo
	// at 44.1 kHz, and keep every sample index within int.
	static constexpr uint64_t MAX_BYTES = uint64_t(1) << 31;

	// The size in bytes of that many frames; throws when it passes MAX_BYTES.
	static uint64_t checkedSize(int64_t samples, int channels, int bitDepth);

	// Drains the decoder. Throws on an unsupported bit depth or when memory runs out.
	explicit SoundData(Decoder *decoder);
	// A block of `samples` frames, copied from `initial` when given, else silent.
	SoundData(int samples, int sampleRate, int bitDepth, int channels, const void *initial = nullptr);
	SoundData(const SoundData &) = delete;
	SoundData &operator=(const SoundData &) = delete;
	~SoundData() override;

	void *getData() const override { return data; }
	size_t getSize() const override { return (size_t) size; }

	virtual int getChannels() const { return channels; }
	virtual int getBitDepth() const { return bitDepth; }
	virtual int getSampleRate() const { return sampleRate; }
	virtual int getSampleCount() const;
	virtual float getDuration() const;

	// i indexes interleaved samples (all channels counted). Out-of-range
	// indices throw; values are not clamped.
	void setSample(int i, float sample);
	float getSample(int i) const;

private:
	void load(int samples, int rate, int bits, int channels, const void *initial);

	uint8_t *data = nullptr;
	uint64_t size = 0;
	int sampleRate = 44100;
	int bitDepth = 0;
	int channels = 0;
};

} // sound
} // voze
