/*
 * Reads an .astc file as a single level: a 16-byte header, then the blocks. parse turns the
 * header's block size into a format, works out the byte count with levelSize, checks it against
 * the file and hands one span to placeLevels.
 */
#include "modules/image/ruzuro/CompressedHandlers.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

namespace
{

typedef CompressedImageData CID;

const size_t HEADER_SIZE = 16;

uint32_t read24(const unsigned char *p)
{
	return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16);
}

// Volume blocks, deeper than 1, have no format here. A depth of 0 passes, and parse then leaves
// the byte count at 0.
CID::Format fromBlock(int bw, int bh, int bd)
{
	if (bd > 1)
		return CID::FORMAT_UNKNOWN;
	// Searching through getBlockInfo keeps the block sizes in one table.
	for (int f = CID::FORMAT_ASTC_4x4; f <= CID::FORMAT_ASTC_12x12; f++)
	{
		CID::BlockInfo b;
		CID::getBlockInfo((CID::Format) f, b);
		if (b.width == bw && b.height == bh)
			return (CID::Format) f;
	}
	return CID::FORMAT_UNKNOWN;
}

} // anonymous namespace

bool ASTCHandler::canParse(const unsigned char *data, size_t size) const
{
	// The size test must come first, as readLE32 needs 4 bytes. A file that is only a header is
	// refused.
	return size > HEADER_SIZE && readLE32(data) == 0x5CA1AB13;
}

CompressedFormatHandler::Block ASTCHandler::parse(const unsigned char *data, size_t size, Levels &levels,
                                                  size_t &dataSize, CompressedImageData::Format &format, bool &sRGB) const
{
	// This check also guarantees that header bytes 4 to 15, read below, exist.
	if (!canParse(data, size))
		throw Exception("Could not decode compressed data (not an .astc file?)");

	int bw = data[4], bh = data[5], bd = data[6];
	CID::Format f = fromBlock(bw, bh, bd);
	if (f == CID::FORMAT_UNKNOWN)
		throw Exception("Could not parse .astc file: unsupported ASTC format %dx%dx%d.", bw, bh, bd);

	// With 24-bit sizes one slice stays far below 2^64 bytes; the depth
	// factor could still wrap, so that product is checked.
	uint64_t w = read24(data + 7), h = read24(data + 10), d = read24(data + 13);
	uint64_t bytes = 0;
	if (bd > 0)
	{
		// For 100x100 pixels in 8x8 blocks, 13 * 13 blocks of 16 bytes make 2704 bytes per slice.
		uint64_t plane = CID::levelSize(f, (int64_t) w, (int64_t) h);
		if (__builtin_mul_overflow(plane, d, &bytes))
			bytes = UINT64_MAX;
	}
	if (!fits(HEADER_SIZE, bytes, size))
		throw Exception("Could not parse .astc file: file is too small.");

	std::vector<Span> spans = { { (int) w, (int) h, HEADER_SIZE, bytes } };
	format = f;
	sRGB = false;
	return placeLevels(data, size, spans, 1, levels, dataSize);
}

} // ruzuro
} // image
} // voze
