/*
 * Recognises DDS files and works out where each block-compressed mipmap level lies in them,
 * without decoding a pixel. isDDS checks the fixed header fields, and both isCompressedDDS and the
 * Parser constructor call it before reading further, because it guarantees that the header bytes
 * they read exist. The format comes from the DX10 extension or from the four-character code, and
 * its block size then lets the Parser walk the levels one after another. An unrecognised format
 * leaves the Parser without levels instead of throwing.
 */
#include "modules/image/ruzuro/ddsparse.h"

#include "common/Exception.h"
#include "modules/image/CompressedFormatHandler.h"

#include <cstring>

namespace voze
{
namespace image
{
namespace ruzuro
{
namespace dds
{

namespace
{

const size_t HEADER_SIZE = 128;     // magic and header
const size_t DX10_HEADER_SIZE = 148; // ... and the DX10 extension
const uint32_t FOURCC_FLAG = 0x4;

uint32_t fourCC(const char *c)
{
	return readLE32((const unsigned char *) c);
}

bool isDX10(const unsigned char *data)
{
	return readLE32(data + 84) == fourCC("DX10");
}

Format fromDXGI(uint32_t dxgi)
{
	if (dxgi >= 70 && dxgi <= 72)
		return FORMAT_DXT1; // the sRGB variant too: these load as linear
	if (dxgi >= 73 && dxgi <= 75)
		return FORMAT_DXT3;
	if (dxgi >= 76 && dxgi <= 78)
		return FORMAT_DXT5;
	if (dxgi == 79 || dxgi == 80)
		return FORMAT_BC4;
	if (dxgi == 81)
		return FORMAT_BC4s;
	if (dxgi == 82 || dxgi == 83)
		return FORMAT_BC5;
	if (dxgi == 84)
		return FORMAT_BC5s;
	if (dxgi == 94 || dxgi == 95)
		return FORMAT_BC6H;
	if (dxgi == 96)
		return FORMAT_BC6Hs;
	if (dxgi == 97 || dxgi == 98)
		return FORMAT_BC7;
	if (dxgi == 99)
		return FORMAT_BC7_SRGB;
	return FORMAT_UNKNOWN;
}

Format fromFourCC(uint32_t code)
{
	if (code == fourCC("DXT1"))
		return FORMAT_DXT1;
	if (code == fourCC("DXT3"))
		return FORMAT_DXT3;
	if (code == fourCC("DXT5"))
		return FORMAT_DXT5;
	if (code == fourCC("ATI1") || code == fourCC("BC4U"))
		return FORMAT_BC4;
	if (code == fourCC("BC4S"))
		return FORMAT_BC4s;
	if (code == fourCC("ATI2") || code == fourCC("BC5U"))
		return FORMAT_BC5;
	if (code == fourCC("BC5S"))
		return FORMAT_BC5s;
	return FORMAT_UNKNOWN;
}

int blockBytes(Format f)
{
	return (f == FORMAT_DXT1 || f == FORMAT_BC4 || f == FORMAT_BC4s) ? 8 : 16;
}

} // anonymous namespace

bool isDDS(const unsigned char *data, size_t size)
{
	if (size < HEADER_SIZE)
		return false;
	if (memcmp(data, "DDS ", 4) != 0 || readLE32(data + 4) != 124 || readLE32(data + 76) != 32)
		return false;
	// The code at byte 84 lies within the 128 bytes checked above, so it can be read before the
	// longer header is asked for.
	return !(isDX10(data) && size < DX10_HEADER_SIZE);
}

bool isCompressedDDS(const unsigned char *data, size_t size)
{
	if (!isDDS(data, size) || (readLE32(data + 80) & FOURCC_FLAG) == 0)
		return false;
	if (isDX10(data))
	{
		uint32_t dxgi = readLE32(data + 128);
		return (dxgi >= 70 && dxgi <= 85) || (dxgi >= 94 && dxgi <= 99);
	}
	return fromFourCC(readLE32(data + 84)) != FORMAT_UNKNOWN;
}

Parser::Parser(const unsigned char *data, size_t size)
{
	if (!isDDS(data, size))
		throw Exception("Could not decode compressed data (not a DDS file?)");

	size_t offset = HEADER_SIZE;
	if ((readLE32(data + 80) & FOURCC_FLAG) != 0)
	{
		if (isDX10(data))
		{
			uint32_t dimension = readLE32(data + 132);
			uint32_t arraySize = readLE32(data + 140);
			// Other dimensions and arrays of several images keep FORMAT_UNKNOWN, so the
			// constructor returns without levels.
			if ((dimension == 0 || dimension == 3) && arraySize <= 1)
				format = fromDXGI(readLE32(data + 128));
			offset = DX10_HEADER_SIZE;
		}
		else
			format = fromFourCC(readLE32(data + 84));
	}

	if (format == FORMAT_UNKNOWN)
		return;

	// Signed, as the sizes are meant: a "negative" size gives an empty level.
	int h = (int) readLE32(data + 12);
	int w = (int) readLE32(data + 16);
	uint32_t count = readLE32(data + 28);
	if (count == 0)
		count = 1;

	// Every level holds at least one block, so a lying count stops at the
	// end of the file after a few iterations.
	for (uint32_t i = 0; i < count; i++)
	{
		uint64_t bytes = 0;
		if (w > 0 && h > 0)
		{
			// Sides round up to whole 4x4 blocks: a 5x5 DXT1 level takes 2 * 2 * 8 = 32 bytes, and
			// the 2x2 level after it one block of 8.
			uint64_t bw = ((uint64_t) w + 3) / 4, bh = ((uint64_t) h + 3) / 4;
			bytes = bw * bh * (uint64_t) blockBytes(format);
		}
		// offset is compared with size first, so that size - offset cannot wrap around.
		if (bytes == 0 || offset > size || bytes > size - offset)
		{
			levels.clear();
			return;
		}
		levels.push_back({ w, h, offset, (size_t) bytes });
		offset += (size_t) bytes;
		// Sides halve but stop at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
		w = w / 2 > 1 ? w / 2 : 1;
		h = h / 2 > 1 ? h / 2 : 1;
	}
}

} // dds
} // ruzuro
} // image
} // voze
