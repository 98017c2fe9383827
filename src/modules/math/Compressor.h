#pragma once

#include "common/StringMap.h"

#include <cstddef>
#include <cstdint>

namespace voze
{
namespace math
{

// Compresses and decompresses byte blocks. The returned arrays come from
// malloc and belong to the caller (free them with free()).
class Compressor
{
public:
	enum Format
	{
		FORMAT_LZ4,
		FORMAT_ZLIB,
		FORMAT_GZIP,
		FORMAT_MAX_ENUM
	};

	// The largest block any decompression produces, and the largest input
	// the compressors take: as much as ImageData allows.
	static const size_t MAX_SIZE = (size_t) 1 << 31;

	virtual ~Compressor() {}

	virtual char *compress(Format format, const char *data, size_t dataSize, int level, size_t &compressedSize) = 0;

	// decompressedSize: in, the expected size or 0 when unknown; out, the
	// size produced. Bad data, or a size the data cannot account for,
	// throws Exception before anything large is allocated.
	virtual char *decompress(Format format, const char *data, size_t dataSize, size_t &decompressedSize) = 0;

	virtual bool isSupported(Format format) const = 0;

	// The compressor for a format (process-wide, made on first use), or null.
	static Compressor *getCompressor(Format format);

	static bool getConstant(const char *in, Format &out);
	static bool getConstant(Format in, const char *&out);

private:
	static StringMap<Format, FORMAT_MAX_ENUM>::Entry formatEntries[];
	static StringMap<Format, FORMAT_MAX_ENUM> formatNames;
};

} // math
} // voze
