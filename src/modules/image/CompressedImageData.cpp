/*
 * Holds what compressed textures share whatever container they came from: the format name table,
 * the size arithmetic and the checked access to levels. levelSize takes its unit from
 * getBlockInfo, so a format without block data comes out as size 0, and a size too big to count
 * comes out as UINT64_MAX. The destructor reads ownership of the block from the file reference
 * alone.
 */
#include "modules/image/CompressedImageData.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{

namespace
{

// Both getConstant overloads search this one table, so a format added to the enum needs a row here
// to have a name in either direction.
StringMap<CompressedImageData::Format, CompressedImageData::FORMAT_MAX_ENUM>::Entry formatEntries[] = {
	{ "unknown", CompressedImageData::FORMAT_UNKNOWN },
	{ "DXT1", CompressedImageData::FORMAT_DXT1 },
	{ "DXT3", CompressedImageData::FORMAT_DXT3 },
	{ "DXT5", CompressedImageData::FORMAT_DXT5 },
	{ "BC4", CompressedImageData::FORMAT_BC4 },
	{ "BC4s", CompressedImageData::FORMAT_BC4s },
	{ "BC5", CompressedImageData::FORMAT_BC5 },
	{ "BC5s", CompressedImageData::FORMAT_BC5s },
	{ "BC6h", CompressedImageData::FORMAT_BC6H },
	{ "BC6hs", CompressedImageData::FORMAT_BC6Hs },
	{ "BC7", CompressedImageData::FORMAT_BC7 },
	{ "PVR1rgb2", CompressedImageData::FORMAT_PVR1_RGB2 },
	{ "PVR1rgb4", CompressedImageData::FORMAT_PVR1_RGB4 },
	{ "PVR1rgba2", CompressedImageData::FORMAT_PVR1_RGBA2 },
	{ "PVR1rgba4", CompressedImageData::FORMAT_PVR1_RGBA4 },
	{ "ETC1", CompressedImageData::FORMAT_ETC1 },
	{ "ETC2rgb", CompressedImageData::FORMAT_ETC2_RGB },
	{ "ETC2rgba", CompressedImageData::FORMAT_ETC2_RGBA },
	{ "ETC2rgba1", CompressedImageData::FORMAT_ETC2_RGBA1 },
	{ "EACr", CompressedImageData::FORMAT_EAC_R },
	{ "EACrs", CompressedImageData::FORMAT_EAC_Rs },
	{ "EACrg", CompressedImageData::FORMAT_EAC_RG },
	{ "EACrgs", CompressedImageData::FORMAT_EAC_RGs },
	{ "ASTC4x4", CompressedImageData::FORMAT_ASTC_4x4 },
	{ "ASTC5x4", CompressedImageData::FORMAT_ASTC_5x4 },
	{ "ASTC5x5", CompressedImageData::FORMAT_ASTC_5x5 },
	{ "ASTC6x5", CompressedImageData::FORMAT_ASTC_6x5 },
	{ "ASTC6x6", CompressedImageData::FORMAT_ASTC_6x6 },
	{ "ASTC8x5", CompressedImageData::FORMAT_ASTC_8x5 },
	{ "ASTC8x6", CompressedImageData::FORMAT_ASTC_8x6 },
	{ "ASTC8x8", CompressedImageData::FORMAT_ASTC_8x8 },
	{ "ASTC10x5", CompressedImageData::FORMAT_ASTC_10x5 },
	{ "ASTC10x6", CompressedImageData::FORMAT_ASTC_10x6 },
	{ "ASTC10x8", CompressedImageData::FORMAT_ASTC_10x8 },
	{ "ASTC10x10", CompressedImageData::FORMAT_ASTC_10x10 },
	{ "ASTC12x10", CompressedImageData::FORMAT_ASTC_12x10 },
	{ "ASTC12x12", CompressedImageData::FORMAT_ASTC_12x12 },
};
StringMap<CompressedImageData::Format, CompressedImageData::FORMAT_MAX_ENUM> formatNames(formatEntries);

// ASTC block sizes in the order of the formats.
const int astcBlocks[14][2] = {
	{ 4, 4 }, { 5, 4 }, { 5, 5 }, { 6, 5 }, { 6, 6 }, { 8, 5 }, { 8, 6 },
	{ 8, 8 }, { 10, 5 }, { 10, 6 }, { 10, 8 }, { 10, 10 }, { 12, 10 }, { 12, 12 },
};

} // anonymous namespace

// When this returns false, out is left as it was, so a caller must test the result before reading
// it.
bool CompressedImageData::getBlockInfo(Format format, BlockInfo &out)
{
	switch (format)
	{
	// 8 bytes for 16 pixels, which is 4 bits per pixel.
	case FORMAT_DXT1:
	case FORMAT_BC4:
	case FORMAT_BC4s:
	case FORMAT_ETC1:
	case FORMAT_ETC2_RGB:
	case FORMAT_ETC2_RGBA1:
	case FORMAT_EAC_R:
	case FORMAT_EAC_Rs:
		out = { 4, 4, 8 };
		return true;
	// 16 bytes for 16 pixels, which is 8 bits per pixel.
	case FORMAT_DXT3:
	case FORMAT_DXT5:
	case FORMAT_BC5:
	case FORMAT_BC5s:
	case FORMAT_BC6H:
	case FORMAT_BC6Hs:
	case FORMAT_BC7:
	case FORMAT_ETC2_RGBA:
	case FORMAT_EAC_RG:
	case FORMAT_EAC_RGs:
		out = { 4, 4, 16 };
		return true;
	// The 2-bit and 4-bit kinds both come to 32 bytes: 16 * 8 * 2 bits and 8 * 8 * 4 bits are each
	// 256 bits.
	case FORMAT_PVR1_RGB2:
	case FORMAT_PVR1_RGBA2:
		out = { 16, 8, 32 };
		return true;
	case FORMAT_PVR1_RGB4:
	case FORMAT_PVR1_RGBA4:
		out = { 8, 8, 32 };
		return true;
	default:
		// The ASTC enum values must stay contiguous and in the order of astcBlocks, since the
		// difference is the row: FORMAT_ASTC_6x6 is 4 after FORMAT_ASTC_4x4, and row 4 is { 6, 6
		// }.
		if (format >= FORMAT_ASTC_4x4 && format <= FORMAT_ASTC_12x12)
		{
			const int *b = astcBlocks[format - FORMAT_ASTC_4x4];
			out = { b[0], b[1], 16 };
			return true;
		}
		return false;
	}
}

uint64_t CompressedImageData::levelSize(Format format, int64_t w, int64_t h)
{
	BlockInfo b;
	if (w <= 0 || h <= 0 || !getBlockInfo(format, b))
		return 0;
	// Widths and heights below 2^32 keep this product below 2^62.
	if (w > UINT32_MAX || h > UINT32_MAX)
		return UINT64_MAX;
	// Partial blocks count as whole ones. A 10x10 DXT1 level has (10 + 3) / 4 = 3 blocks each way,
	// so 9 * 8 = 72 bytes, and a 1x1 level still takes a full block.
	uint64_t bw = ((uint64_t) w + b.width - 1) / b.width;
	uint64_t bh = ((uint64_t) h + b.height - 1) / b.height;
	uint64_t blocks = 0;
	// The largest sizes can still pass 64 bits: UINT32_MAX each way in 4x4 blocks of 16 bytes is
	// 2^30 * 2^30 * 16 = 2^64. The result then sticks at UINT64_MAX, which a later bounds check
	// refuses, instead of wrapping to a small number.
	if (__builtin_mul_overflow(bw, bh, &blocks) || blocks > UINT64_MAX / (uint64_t) b.bytes)
		return UINT64_MAX;
	return blocks * (uint64_t) b.bytes;
}

CompressedImageData::~CompressedImageData()
{
	// With a file set, data points into that file's bytes and must not be deleted here. If a
	// subclass constructor throws before storing data, both are null and the delete[] does
	// nothing.
	if (file.get() == nullptr)
		delete[] data;
}

const CompressedImageData::SubImage &CompressedImageData::checkLevel(int level) const
{
	// The message counts levels from 1, so asking for level 0 of an empty list reports level 1.
	if (level < 0 || level >= (int) levels.size())
		throw Exception("Mipmap level %d does not exist", level + 1);
	return levels[level];
}

bool CompressedImageData::getConstant(const char *in, Format &out) { return formatNames.find(in, out); }
bool CompressedImageData::getConstant(Format in, const char *&out) { return formatNames.find(in, out); }

} // image
} // voze
