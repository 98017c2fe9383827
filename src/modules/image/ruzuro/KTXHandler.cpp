/*
 * Turns the header and mipmap chain of a KTX texture file into a list of spans, which placeLevels
 * then uses to build the returned block. parse runs canParse first, so the fixed header offsets
 * are read only once 64 bytes are known to exist. The byte order found at offset 12 then governs
 * the other header fields and the size word ahead of each level. Arrays, 3D textures and cubemaps
 * are refused, which leaves one image per level.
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

const size_t HEADER_SIZE = 64;
const unsigned char IDENTIFIER[12] = { 0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A };

// The GL internal format, and whether it is an sRGB one.
CID::Format fromGL(uint32_t internal, bool &sRGB)
{
	// Cleared first because only the sRGB cases set it; the caller's old value would otherwise
	// survive a linear format.
	sRGB = false;
	switch (internal)
	{
	case 0x83F0: return CID::FORMAT_DXT1;
	case 0x83F2: return CID::FORMAT_DXT3;
	case 0x83F3: return CID::FORMAT_DXT5;
	case 0x8C4C: sRGB = true; return CID::FORMAT_DXT1;
	case 0x8C4E: sRGB = true; return CID::FORMAT_DXT3;
	case 0x8C4F: sRGB = true; return CID::FORMAT_DXT5;
	case 0x8C00: return CID::FORMAT_PVR1_RGB4;
	case 0x8C01: return CID::FORMAT_PVR1_RGB2;
	case 0x8C02: return CID::FORMAT_PVR1_RGBA4;
	case 0x8C03: return CID::FORMAT_PVR1_RGBA2;
	case 0x8D64: return CID::FORMAT_ETC1;
	case 0x8DBB: return CID::FORMAT_BC4;
	case 0x8DBC: return CID::FORMAT_BC4s;
	case 0x8DBD: return CID::FORMAT_BC5;
	case 0x8DBE: return CID::FORMAT_BC5s;
	case 0x8E8C: return CID::FORMAT_BC7;
	case 0x8E8D: sRGB = true; return CID::FORMAT_BC7;
	case 0x8E8E: return CID::FORMAT_BC6Hs;
	case 0x8E8F: return CID::FORMAT_BC6H;
	case 0x9270: return CID::FORMAT_EAC_R;
	case 0x9271: return CID::FORMAT_EAC_Rs;
	case 0x9272: return CID::FORMAT_EAC_RG;
	case 0x9273: return CID::FORMAT_EAC_RGs;
	case 0x9274: return CID::FORMAT_ETC2_RGB;
	case 0x9275: sRGB = true; return CID::FORMAT_ETC2_RGB;
	case 0x9276: return CID::FORMAT_ETC2_RGBA1;
	case 0x9277: sRGB = true; return CID::FORMAT_ETC2_RGBA1;
	case 0x9278: return CID::FORMAT_ETC2_RGBA;
	case 0x9279: sRGB = true; return CID::FORMAT_ETC2_RGBA;
	default:
		// Both ASTC ranges hold 14 codes in the same order, so the distance from the start of the
		// range picks the format: 0x93B2 and 0x93D2 both give FORMAT_ASTC_4x4 + 2. This relies on
		// the ASTC enumerators staying contiguous and in that order.
		if (internal >= 0x93B0 && internal <= 0x93BD)
			return (CID::Format) (CID::FORMAT_ASTC_4x4 + (internal - 0x93B0));
		if (internal >= 0x93D0 && internal <= 0x93DD)
		{
			sRGB = true;
			return (CID::Format) (CID::FORMAT_ASTC_4x4 + (internal - 0x93D0));
		}
		return CID::FORMAT_UNKNOWN;
	}
}

} // anonymous namespace

bool KTXHandler::canParse(const unsigned char *data, size_t size) const
{
	if (size < HEADER_SIZE || memcmp(data, IDENTIFIER, sizeof(IDENTIFIER)) != 0)
		return false;
	// Read as little-endian whatever the file uses, so a big-endian file shows up as 0x01020304.
	uint32_t endianness = readLE32(data + 12);
	return endianness == 0x04030201 || endianness == 0x01020304;
}

CompressedFormatHandler::Block KTXHandler::parse(const unsigned char *data, size_t size, Levels &levels,
                                                 size_t &dataSize, CompressedImageData::Format &format, bool &sRGB) const
{
	if (!canParse(data, size))
		throw Exception("Could not decode compressed data (not a KTX file?)");

	bool be = readLE32(data + 12) == 0x01020304;

	CID::Format f = fromGL(read32(data + 28, be), sRGB);
	if (f == CID::FORMAT_UNKNOWN)
		throw Exception("Unsupported image format in KTX file.");
	// Even a count of 1 is refused here, while the depth and face checks below let both 0 and 1
	// through.
	if (read32(data + 48, be) != 0)
		throw Exception("Texture arrays in KTX files are not supported.");
	if (read32(data + 44, be) > 1)
		throw Exception("3D textures in KTX files are not supported.");
	if (read32(data + 52, be) >= 2)
		throw Exception("Cubemap textures in KTX files are not supported.");

	uint32_t width = read32(data + 36, be);
	uint32_t height = read32(data + 40, be);
	uint32_t count = read32(data + 56, be);
	if (count == 0)
		count = 1;
	if (width > INT_MAX || height > INT_MAX)
		throw Exception("Could not parse KTX file: unexpected EOF.");

	// Each level takes at least its 4-byte size word, so a lying count runs
	// into the end of the file after a few iterations.
	std::vector<Span> spans;
	// The key/value data, whose length is at offset 60, sits between the header and the first
	// level. The 64-bit sum cannot wrap.
	uint64_t offset = (uint64_t) HEADER_SIZE + read32(data + 60, be);
	for (uint32_t i = 0; i < count; i++)
	{
		if (!fits(offset, 4, size))
			throw Exception("Could not parse KTX file: unexpected EOF.");
		uint64_t bytes = read32(data + offset, be);
		offset += 4;
		if (!fits(offset, bytes, size))
			throw Exception("Could not parse KTX file: unexpected EOF.");
		spans.push_back({ levelDim(width, i), levelDim(height, i), offset, bytes });
		// The next size word starts after padding to a multiple of 4: a level of 5 bytes advances
		// the offset by 8, while its span keeps the real 5. Padding missing after the last level
		// goes unnoticed, since nothing is read there.
		offset += (bytes + 3) / 4 * 4;
	}

	// Written only once all levels fit; sRGB was already set by fromGL, even if a later check
	// threw.
	format = f;
	return placeLevels(data, size, spans, 4, levels, dataSize);
}

} // ruzuro
} // image
} // voze
