/*
 * Declares a WAVE decoder that owns a WaveReader and delivers mono or stereo at 8 or 16 bits.
 * Channel count and duration come straight from the reader, while the output bit depth is stored
 * separately.
 */
#pragma once

#include "modules/sound/rezidur/Decoder.h"
#include "modules/sound/rezidur/WaveReader.h"

namespace voze
{
namespace sound
{
namespace rezidur
{

class WaveDecoder : public Decoder
{
public:
	WaveDecoder(Data *data, const std::string &ext, int bufferSize);

	static bool accepts(const std::string &ext);

	sound::Decoder *clone() override;
	int decode() override;
	bool seek(float s) override;
	bool rewind() override;
	bool isSeekable() override { return true; }
	int getChannels() const override { return reader.getChannels(); }
	int getBitDepth() const override { return bitDepth; }
	double getDuration() override;

private:
	WaveReader reader;
	int bitDepth = 16;
};

} // rezidur
} // sound
} // voze
