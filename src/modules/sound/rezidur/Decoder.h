#pragma once

#include "common/Data.h"
#include "modules/sound/Decoder.h"

#include <string>

namespace voze
{
namespace sound
{
namespace rezidur
{

// What every decoder of this backend shares: the encoded bytes it reads, the
// extension that chose it, and the chunk buffer it decodes into.
class Decoder : public sound::Decoder
{
public:
	Decoder(Data *data, const std::string &extension, int bufferSize);
	~Decoder() override;

	int getSize() const override { return bufferSize; }
	void *getBuffer() const override { return buffer; }
	int getSampleRate() const override { return sampleRate; }
	bool isFinished() override { return finished; }

protected:
	// Shrinks the chunk to whole sample frames once the format is known, so
	// every chunk can be uploaded as it is; a chunk holds at least one frame.
	void fitBufferToFrames(int channels, int bitDepth);

	const char *dataBytes() const { return (const char *) data->getData(); }
	size_t dataSize() const { return data->getSize(); }

	Data *data;
	std::string extension;
	int bufferSize;
	int sampleRate = 44100;
	char *buffer = nullptr;
	bool finished = false;
};

} // rezidur
} // sound
} // voze
