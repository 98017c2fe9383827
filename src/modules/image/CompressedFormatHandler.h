#pragma once

#include "common/Object.h"
#include "modules/image/CompressedImageData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voze
{
namespace image
{

inline uint32_t readLE32(const unsigned char *p)
{
	return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
inline uint32_t readBE32(const unsigned char *p)
{
	return (uint32_t) p[3] | ((uint32_t) p[2] << 8) | ((uint32_t) p[1] << 16) | ((uint32_t) p[0] << 24);
}
// A 32-bit word in the file's byte order.
inline uint32_t read32(const unsigned char *p, bool bigEndian) { return bigEndian ? readBE32(p) : readLE32(p); }

// One GPU texture container format. The image module tries its handlers in
// a fixed order; the first whose canParse accepts the bytes parses them.
class CompressedFormatHandler : public Object
{
public:
	typedef std::vector<CompressedImageData::SubImage> Levels;

	~CompressedFormatHandler() override {}

	// A cheap look at the header.
	virtual bool canParse(const unsigned char *data, size_t size) const = 0;

	// Where parse put the levels: one block holding them back to back.
	struct Block
	{
		unsigned char *data = nullptr;
		// True when the block is a part of the parsed file itself (the file
		// must then outlive the levels); false when it is new[] memory the
		// caller owns.
		bool inFile = false;
	};

	// Finds the levels in the file, filling levels, dataSize, format and
	// sRGB. Throws on any fault; on return the block is never null.
	virtual Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	                    CompressedImageData::Format &format, bool &sRGB) const = 0;

protected:
	// Where one level lies in the file.
	struct Span
	{
		int width;
		int height;
		uint64_t offset;
		uint64_t size;
	};

	// Whether [offset, offset + bytes) lies inside a file of fileSize bytes,
	// without any sum that could wrap.
	static bool fits(uint64_t offset, uint64_t bytes, uint64_t fileSize)
	{
		return offset <= fileSize && bytes <= fileSize - offset;
	}

	// The level dimension at level i: max(1, d >> i), also for i >= 32.
	static int levelDim(int64_t d, uint64_t i)
	{
		if (i >= 63 || d <= 0)
			return 1;
		int64_t v = d >> i;
		return v < 1 ? 1 : (int) v;
	}

	// Lays the spans out as one block, each level starting at a multiple of
	// `align` bytes after the previous one (the block's size counts that
	// padding). When the file already stores them that way, with no padding
	// to add, and they make up at least half of it, the block is that part of
	// the file: a large texture is then never copied and its load needs no
	// second buffer of the file's size. Otherwise they are copied into new
	// memory, so a file mostly of other things (a DDS cube map's further
	// faces, KTX's size words between levels) is not kept whole for them.
	// Every span must already be known to lie inside the file.
	static Block placeLevels(const unsigned char *file, size_t fileSize, const std::vector<Span> &spans,
	                         size_t align, Levels &levels, size_t &dataSize);
};

} // image
} // voze
