#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace voze
{
namespace sound
{
namespace rezidur
{

// A RIFF WAVE reader over bytes in memory. It delivers integer PCM of 8, 16,
// 24 or 32 bits and IEEE float of 32 or 64 bits, and converts any of them to
// signed 16-bit on request. Every size in the file is checked against the
// bytes actually present, so a damaged header can never make it read past
// the data.
class WaveReader
{
public:
	enum SampleFormat
	{
		FORMAT_U8,
		FORMAT_S16,
		FORMAT_S24,
		FORMAT_S32,
		FORMAT_F32,
		FORMAT_F64
	};

	// Parses the header. Returns false with a reason in `error` when the
	// bytes are not a WAVE file this reader can deliver.
	bool open(const uint8_t *bytes, size_t size, std::string &error);

	SampleFormat getFormat() const { return format; }
	int getChannels() const { return channels; }
	int getSampleRate() const { return sampleRate; }
	int getBitsPerSample() const { return bytesPerSample * 8; }
	uint64_t getFrameCount() const { return frameCount; }

	// Only FORMAT_S16 (or the stream's own format) can be requested.
	bool setOutputFormat(SampleFormat f);

	// Reads up to `bytes` bytes of whole output frames; returns the bytes
	// delivered (0 at the end).
	size_t read(void *out, size_t bytes);

	bool seek(uint64_t frame);
	uint64_t tell() const { return position; }

private:
	const uint8_t *samples = nullptr; // the data chunk's payload
	uint64_t frameCount = 0;
	uint64_t position = 0; // in frames
	SampleFormat format = FORMAT_S16;
	SampleFormat output = FORMAT_S16;
	int channels = 0;
	int sampleRate = 0;
	int bytesPerSample = 0;
};

} // rezidur
} // sound
} // voze
