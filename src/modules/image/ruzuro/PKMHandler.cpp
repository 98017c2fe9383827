/*
 * Reads a PKM file, a 16-byte big-endian header followed by a single ETC or EAC image without
 * mipmaps. parse validates through canParse, maps the type field to a format and passes one span
 * to placeLevels.
 */
#include "modules/image/ruzuro/CompressedHandlers.h"

#include "common/Exception.h"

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

const size_t HEADER_SIZE = 16;

int readBE16(const unsigned char *p)
{
	return (p[0] << 8) | p[1];
}

} // anonymous namespace

bool PKMHandler::canParse(const unsigned char *data, size_t size) const
{
	// The strict comparison demands at least one byte of image data after the header.
	return size > HEADER_SIZE && memcmp(data, "PKM ", 4) == 0 && (data[4] == '1' || data[4] == '2') && data[5] == '0';
}

CompressedFormatHandler::Block PKMHandler::parse(const unsigned char *data, size_t size, Levels &levels,
                                                 size_t &dataSize, CompressedImageData::Format &format, bool &sRGB) const
{
	if (!canParse(data, size))
		throw Exception("Could not decode compressed data (not a PKM file?)");

	static const CID::Format types[] = {
		CID::FORMAT_ETC1, CID::FORMAT_ETC2_RGB, CID::FORMAT_ETC2_RGBA, CID::FORMAT_ETC2_RGBA,
		CID::FORMAT_ETC2_RGBA1, CID::FORMAT_EAC_R, CID::FORMAT_EAC_RG, CID::FORMAT_EAC_Rs, CID::FORMAT_EAC_RGs,
	};
	// The value is 0 to 65535, so only the upper bound needs checking: 8 selects the last entry, 9
	// is refused.
	int type = readBE16(data + 6);
	if (type >= (int) (sizeof(types) / sizeof(types[0])))
		throw Exception("Could not parse PKM file: unsupported texture format.");

	// The whole rest of the file becomes the one level, with its size taken from bytes 12 to 15.
	std::vector<Span> spans = { { readBE16(data + 12), readBE16(data + 14), HEADER_SIZE, size - HEADER_SIZE } };
	format = types[type];
	sRGB = false;
	return placeLevels(data, size, spans, 1, levels, dataSize);
}

} // ruzuro
} // image
} // voze
