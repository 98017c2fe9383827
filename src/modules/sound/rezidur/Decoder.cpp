/*
 * Manages what the backend's decoders share: a reference to the encoded data and the malloc'd
 * chunk buffer.
 */
#include "modules/sound/rezidur/Decoder.h"
#include "common/Exception.h"

#include <cstdlib>

namespace voze
{
namespace sound
{
namespace rezidur
{

Decoder::Decoder(Data *data, const std::string &extension, int bufferSize)
	: data(data)
	, extension(extension)
	, bufferSize(bufferSize)
{
	if (bufferSize <= 0)
		throw Exception("Invalid decoder buffer size: %d", bufferSize);
	buffer = (char *) malloc((size_t) bufferSize);
	if (buffer == nullptr)
		throw Exception("Not enough memory.");
	// Retained last, since a throw above skips the destructor and its release.
	data->retain();
}

Decoder::~Decoder()
{
	free(buffer);
	data->release();
}

void Decoder::fitBufferToFrames(int channels, int bitDepth)
{
	int frame = channels * (bitDepth / 8);
	if (frame <= 0)
		return;
	// With 4-byte frames, 10 bytes become 8; 3 bytes round to 0, so the buffer grows to one frame.
	int fitted = bufferSize - bufferSize % frame;
	if (fitted == 0)
	{
		fitted = frame;
		char *grown = (char *) realloc(buffer, (size_t) fitted);
		if (grown == nullptr)
			throw Exception("Not enough memory.");
		buffer = grown;
	}
	bufferSize = fitted;
}

} // rezidur
} // sound
} // voze
