/*
 * Holds a compressed block with its format and both sizes, and frees it on destruction.
 */
#include "modules/math/CompressedData.h"

#include "common/Exception.h"

#include <cstdlib>
#include <cstring>

namespace voze
{
namespace math
{

CompressedData::CompressedData(Compressor::Format format, char *cdata, size_t compressedSize, size_t rawSize, bool own)
	: format(format)
	, data(nullptr)
	, dataSize(compressedSize)
	, decompressedSize(rawSize)
{
	// An adopted buffer must come from malloc, because the destructor calls free.
	if (own)
		data = cdata;
	else
	{
		// malloc(0) may return null, which would look like exhausted memory.
		data = (char *) malloc(compressedSize > 0 ? compressedSize : 1);
		if (data == nullptr)
			throw Exception("Out of memory.");
		memcpy(data, cdata, compressedSize);
	}
}

CompressedData::~CompressedData()
{
	free(data);
}

} // math
} // voze
