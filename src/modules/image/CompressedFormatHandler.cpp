#include "modules/image/CompressedFormatHandler.h"

#include "common/Exception.h"

#include <cstring>
#include <new>

namespace voze
{
namespace image
{

unsigned char *CompressedFormatHandler::copyLevels(const unsigned char *file, const std::vector<Span> &spans,
                                                   size_t align, Levels &levels, size_t &dataSize)
{
	// Spans lie inside the file, so the padded total stays below the file's
	// size plus align bytes per level: nothing here can wrap.
	uint64_t total = 0;
	for (const Span &s : spans)
		total += (s.size + align - 1) / align * align;

	if (total > SIZE_MAX)
		throw Exception("Out of memory.");

	unsigned char *block = new (std::nothrow) unsigned char[total > 0 ? (size_t) total : 1];
	if (block == nullptr)
		throw Exception("Out of memory.");

	levels.clear();
	uint64_t offset = 0;
	for (const Span &s : spans)
	{
		CompressedImageData::SubImage sub;
		sub.width = s.width;
		sub.height = s.height;
		sub.size = (size_t) s.size;
		sub.data = block + offset;
		memcpy(sub.data, file + s.offset, (size_t) s.size);
		// Container padding is part of the block, zeroed rather than left
		// uninitialised.
		uint64_t padded = (s.size + align - 1) / align * align;
		memset(sub.data + s.size, 0, (size_t) (padded - s.size));
		levels.push_back(sub);
		offset += padded;
	}

	dataSize = (size_t) total;
	return block;
}

} // image
} // voze
