#pragma once

#include "common/Data.h"
#include "modules/math/Compressor.h"

namespace voze
{
namespace math
{

// Compressed bytes with their format and the size they decompress to (0 when
// unknown).
class CompressedData : public Data
{
public:
	// Takes ownership of a malloc'd block.
	CompressedData(Compressor::Format format, char *cdata, size_t compressedSize, size_t rawSize, bool own = true);
	~CompressedData() override;

	Compressor::Format getFormat() const { return format; }
	size_t getDecompressedSize() const { return decompressedSize; }

	void *getData() const override { return data; }
	size_t getSize() const override { return dataSize; }

private:
	Compressor::Format format;
	char *data;
	size_t dataSize;
	size_t decompressedSize;
};

} // math
} // voze
