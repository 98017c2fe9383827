#pragma once

// The shared body of the decompression fuzz targets: arbitrary bytes must
// decompress within the format's bounds or raise an Exception, and the input
// itself must survive a compress/decompress round trip.

#include "common/Exception.h"
#include "modules/math/Compressor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int fuzzDecompress(voze::math::Compressor::Format format, size_t maxRatio, const uint8_t *data, size_t size)
{
	using namespace voze::math;
	Compressor *c = Compressor::getCompressor(format);

	try
	{
		size_t outSize = 0;
		char *out = c->decompress(format, (const char *) data, size, outSize);
		// Nothing can come out of a few bytes but what they can encode.
		if (outSize > size * maxRatio + 64)
			abort();
		free(out);
	}
	catch (const voze::Exception &)
	{
	}

	size_t packedSize = 0;
	char *packed = c->compress(format, (const char *) data, size, (int) (size % 11) - 1, packedSize);
	size_t backSize = size; // the recorded size, as CompressedData passes it
	char *back = c->decompress(format, packed, packedSize, backSize);
	if (backSize != size || memcmp(back, data, size) != 0)
		abort();
	free(packed);
	free(back);
	return 0;
}
