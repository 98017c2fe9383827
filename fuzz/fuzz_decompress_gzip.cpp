// Decompression of arbitrary bytes as gzip data (see decompress_target.h).
#include "decompress_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	return fuzzDecompress(voze::math::Compressor::FORMAT_GZIP, 1032, data, size);
}
