/*
 * Reads PVR texture files of header versions 2 and 3, in either byte order. parse picks the
 * version, has the matching reader reduce its header to a common Header, and from there on treats
 * both alike. Since these files store no size per level, it computes each one from the format and
 * dimensions, checks that it fits in the file and hands the resulting spans to placeLevels. The
 * readers do no bounds checks of their own and rely on canParse having run first.
 */
#include "modules/image/ruzuro/CompressedHandlers.h"

#include "common/Exception.h"

#include <climits>
#include <cstring>

namespace voze
{
namespace image
{
namespace ruzuro
{

namespace
{

typedef CompressedImageData CID;

// Both versions have a 52-byte header, so one size check covers either reader and the version 2
// tag at offset 44.
const size_t HEADER_SIZE = 52;
const uint32_t V3_VERSION = 0x03525650;
const uint32_t V3_VERSION_SWAPPED = 0x50565203;

// Recognises version 2 by its tag near the end of the header; the tag's byte order gives that of
// the file. bigEndian is left untouched when the tag is absent.
bool isV2Tag(const unsigned char *data, bool &bigEndian)
{
	if (memcmp(data + 44, "PVR!", 4) == 0)
		bigEndian = false;
	else if (memcmp(data + 44, "!RVP", 4) == 0)
		bigEndian = true;
	else
		return false;
	return true;
}

// The header fields both versions share, normalised.
struct Header
{
	// Held in 64 bits although the file stores 32, so that adding the metadata size to the header
	// size cannot wrap.
	uint64_t width = 0;
	uint64_t height = 0;
	uint64_t levels = 0;
	// Bytes between the header and the first level. readV2 leaves this at 0, so version 2 data
	// starts right at offset 52.
	uint64_t metadata = 0;
	CID::Format format = CID::FORMAT_UNKNOWN;
	bool sRGB = false;
};

// Maps a version 3 pixel format to ours. isSigned matters only for BC4, BC5, BC6H and the EAC
// formats; the others ignore it.
CID::Format v3Format(uint64_t pixelFormat, bool isSigned)
{
	if ((pixelFormat >> 32) != 0)
		return CID::FORMAT_UNKNOWN; // an uncompressed channel layout
	switch ((uint32_t) pixelFormat)
	{
	case 0: return CID::FORMAT_PVR1_RGB2;
	case 1: return CID::FORMAT_PVR1_RGBA2;
	case 2: return CID::FORMAT_PVR1_RGB4;
	case 3: return CID::FORMAT_PVR1_RGBA4;
	case 6: return CID::FORMAT_ETC1;
	case 7: return CID::FORMAT_DXT1;
	case 9: return CID::FORMAT_DXT3;
	case 11: return CID::FORMAT_DXT5;
	case 12: return isSigned ? CID::FORMAT_BC4s : CID::FORMAT_BC4;
	case 13: return isSigned ? CID::FORMAT_BC5s : CID::FORMAT_BC5;
	case 14: return isSigned ? CID::FORMAT_BC6Hs : CID::FORMAT_BC6H;
	case 15: return CID::FORMAT_BC7;
	case 22: return CID::FORMAT_ETC2_RGB;
	case 23: return CID::FORMAT_ETC2_RGBA;
	case 24: return CID::FORMAT_ETC2_RGBA1;
	case 25: return isSigned ? CID::FORMAT_EAC_Rs : CID::FORMAT_EAC_R;
	case 26: return isSigned ? CID::FORMAT_EAC_RGs : CID::FORMAT_EAC_RG;
	default:
		// 27 to 40 cover the 14 ASTC block sizes, so 30 becomes FORMAT_ASTC_4x4 + 3. The
		// enumerators have to stay contiguous and in the file format's order.
		if (pixelFormat >= 27 && pixelFormat <= 40)
			return (CID::Format) (CID::FORMAT_ASTC_4x4 + (pixelFormat - 27));
		return CID::FORMAT_UNKNOWN;
	}
}

CID::Format v2Format(uint32_t type)
{
	switch (type)
	{
	case 0x18: return CID::FORMAT_PVR1_RGBA2;
	case 0x19: return CID::FORMAT_PVR1_RGBA4;
	case 0x20: return CID::FORMAT_DXT1;
	case 0x22: return CID::FORMAT_DXT3;
	case 0x24: return CID::FORMAT_DXT5;
	case 0x36: return CID::FORMAT_ETC1;
	default: return CID::FORMAT_UNKNOWN;
	}
}

Header readV3(const unsigned char *data, bool bigEndian)
{
	Header h;
	// The 64-bit pixel format: its low word comes first in a little-endian
	// file and second in a big-endian one.
	uint64_t pixelFormat = bigEndian
		? ((uint64_t) readBE32(data + 8) << 32) | readBE32(data + 12)
		: ((uint64_t) readLE32(data + 12) << 32) | readLE32(data + 8);
	uint32_t colourSpace = read32(data + 16, bigEndian);
	uint32_t channelType = read32(data + 20, bigEndian);
	// Height is stored before width, in version 2 as well; swapping the two reads would go
	// unnoticed with square textures.
	h.height = read32(data + 24, bigEndian);
	h.width = read32(data + 28, bigEndian);
	uint32_t depth = read32(data + 32, bigEndian);
	uint32_t surfaces = read32(data + 36, bigEndian);
	uint32_t faces = read32(data + 40, bigEndian);
	h.levels = read32(data + 44, bigEndian);
	h.metadata = read32(data + 48, bigEndian);

	if (depth > 1)
		throw Exception("Image depths greater than 1 in PVR files are unsupported.");

	// Channel types 1, 5 and 9 are the signed normalised ones and select the signed variant of a
	// format.
	h.format = v3Format(pixelFormat, channelType == 1 || channelType == 5 || channelType == 9);
	if (h.format == CID::FORMAT_UNKNOWN)
		throw Exception("Could not parse PVR file: unsupported image format.");

	// Faces and surfaces are stored inside each level, so reading them as a
	// chain would turn the second face into the second mipmap level.
	if (faces > 1)
		throw Exception("Cubemap textures in PVR files are not supported.");
	if (surfaces > 1)
		throw Exception("Texture arrays in PVR files are not supported.");

	h.sRGB = colourSpace == 1;
	return h;
}

Header readV2(const unsigned char *data, bool bigEndian)
{
	Header h;
	h.height = read32(data + 4, bigEndian);
	h.width = read32(data + 8, bigEndian);
	h.levels = read32(data + 12, bigEndian);
	// Only the low byte holds the format; the bits above it are flags. A field of 0x8019 therefore
	// gives 0x19, FORMAT_PVR1_RGBA4.
	h.format = v2Format(read32(data + 16, bigEndian) & 0xFF);
	if (h.format == CID::FORMAT_UNKNOWN)
		throw Exception("Could not parse PVR file: unsupported image format.");
	// Version 2 files count the mipmaps below the top level; a file without
	// any still holds its base image.
	if (h.levels == 0)
		h.levels = 1;
	return h;
}

} // anonymous namespace

bool PVRHandler::canParse(const unsigned char *data, size_t size) const
{
	if (size < HEADER_SIZE)
		return false;
	// Read as little-endian in both cases, so a big-endian version 3 file shows the swapped
	// constant.
	uint32_t version = readLE32(data);
	bool bigEndian = false;
	return version == V3_VERSION || version == V3_VERSION_SWAPPED || isV2Tag(data, bigEndian);
}

CompressedFormatHandler::Block PVRHandler::parse(const unsigned char *data, size_t size, Levels &levels,
                                                 size_t &dataSize, CompressedImageData::Format &format, bool &sRGB) const
{
	if (!canParse(data, size))
		throw Exception("Could not decode compressed data (not a PVR file?)");

	uint32_t version = readLE32(data);
	bool bigEndian = false;
	Header h;
	if (version == V3_VERSION || version == V3_VERSION_SWAPPED)
		h = readV3(data, version == V3_VERSION_SWAPPED);
	else
	{
		// The result can be ignored: canParse accepted the file and the version did not match, so
		// the tag must be present. The call is made for the byte order it stores in bigEndian.
		isV2Tag(data, bigEndian);
		h = readV2(data, bigEndian);
	}

	const char *badSize = "Could not parse PVR file: invalid size calculation.";
	// Has to come before the loop, where the dimensions are passed on as signed values and
	// levelDim's results are kept as int.
	if (h.width > INT_MAX || h.height > INT_MAX)
		throw Exception("%s", badSize);

	// Each level holds at least one block and has to fit in the file, so the
	// loop ends after a handful of levels whatever the count claims.
	std::vector<Span> spans;
	uint64_t offset = HEADER_SIZE + h.metadata;
	for (uint64_t i = 0; i < h.levels; i++)
	{
		int w = levelDim((int64_t) h.width, i);
		int hh = levelDim((int64_t) h.height, i);
		uint64_t bytes = CompressedImageData::levelSize(h.format, w, hh);
		if (!fits(offset, bytes, size))
			throw Exception("%s", badSize);
		spans.push_back({ w, hh, offset, bytes });
		// Levels follow each other without padding or size words, so a wrong levelSize for one
		// level would shift all later ones.
		offset += bytes;
	}

	format = h.format;
	sRGB = h.sRGB;
	return placeLevels(data, size, spans, 1, levels, dataSize);
}

} // ruzuro
} // image
} // voze
