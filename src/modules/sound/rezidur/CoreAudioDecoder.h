#pragma once

#include "modules/sound/rezidur/Decoder.h"

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace voze
{
namespace sound
{
namespace rezidur
{

// Where the platform decoder reads from: the encoded bytes in memory.
struct MemoryFile
{
	const char *data;
	sf_count_t size;
	sf_count_t position;
};

// The platform's own decoder. On the desktop it is built on libsndfile and
// takes the formats the device decoder reads that libsndfile can read too.
class CoreAudioDecoder : public Decoder
{
public:
	CoreAudioDecoder(Data *data, const std::string &ext, int bufferSize);
	~CoreAudioDecoder() override;

	// Compares case-sensitively with the extensions the platform lists.
	static bool accepts(const std::string &ext);

	sound::Decoder *clone() override;
	int decode() override;
	bool seek(float s) override;
	bool rewind() override;
	bool isSeekable() override { return true; }
	int getChannels() const override { return channels; }
	int getBitDepth() const override { return bitDepth; }
	double getDuration() override;

private:
	MemoryFile source;
	SNDFILE *file = nullptr;
	sf_count_t frames = 0;
	int channels = 0;
	int bitDepth = 16;
	double duration = -2.0; // -2: not computed yet
	bool floatSamples = false;
	std::vector<short> scratch; // 8-bit output is read as 16-bit first
	std::vector<float> floatScratch;
};

} // rezidur
} // sound
} // voze
