#include "modules/image/CompressedFormatHandler.h"

#include "common/Exception.h"

#include <cstring>
#include <new>

namespace voze
{
namespace image
{

CompressedFormatHandler::Block CompressedFormatHandler::placeLevels(const unsigned char *file, size_t fileSize,
                                                                   const std::vector<Span> &spans, size_t align,
                                                                   Levels &levels, size_t &dataSize)
{
	// Spans lie inside the file, so the padded total stays below the file's
	// size plus align bytes per level: nothing here can wrap.
	uint64_t total = 0;
	bool backToBack = !spans.empty();
	for (size_t i = 0; i < spans.size(); i++)
	{
		const Span &s = spans[i];
		total += (s.size + align - 1) / align * align;
		if (s.size % align != 0 || (i > 0 && s.offset != spans[i - 1].offset + spans[i - 1].size))
			backToBack = false;
	}

	if (total > SIZE_MAX)
		throw Exception("Out of memory.");

	levels.clear();
	levels.reserve(spans.size());

	Block block;
	if (backToBack && total > 0 && total >= fileSize - total)
	{
		block.data = const_cast<unsigned char *>(file) + spans[0].offset;
		block.inFile = true;
	}
	else
	{
		block.data = new (std::nothrow) unsigned char[total > 0 ? (size_t) total : 1];
		if (block.data == nullptr)
			throw Exception("Out of memory.");
	}

	uint64_t offset = 0;
	for (const Span &s : spans)
	{
		CompressedImageData::SubImage sub;
		sub.width = s.width;
		sub.height = s.height;
		sub.size = (size_t) s.size;
		sub.data = block.data + offset;
		uint64_t padded = (s.size + align - 1) / align * align;
		if (!block.inFile)
		{
			memcpy(sub.data, file + s.offset, (size_t) s.size);
			// Container padding is part of the block, zeroed rather than left
			// uninitialised.
			memset(sub.data + s.size, 0, (size_t) (padded - s.size));
		}
		levels.push_back(sub);
		offset += padded;
	}

	dataSize = (size_t) total;
	return block;
}

} // image
} // voze
