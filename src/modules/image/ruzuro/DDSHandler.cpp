/*
 * Adapts the dds parser to the handler interface. Detection goes to isCompressedDDS; parse
 * translates the parser's format into the image module's enum, turns its levels into spans and
 * leaves the copy-or-share choice to placeLevels.
 */
#include "modules/image/ruzuro/CompressedHandlers.h"
#include "modules/image/ruzuro/ddsparse.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

bool DDSHandler::canParse(const unsigned char *data, size_t size) const
{
	return dds::isCompressedDDS(data, size);
}

CompressedFormatHandler::Block DDSHandler::parse(const unsigned char *data, size_t size, Levels &levels,
                                                 size_t &dataSize, CompressedImageData::Format &format, bool &sRGB) const
{
	dds::Parser parser(data, size);

	// The caller's flag is written on every path, and just the BC7_SRGB case raises it.
	sRGB = false;
	switch (parser.getFormat())
	{
	case dds::FORMAT_DXT1: format = CompressedImageData::FORMAT_DXT1; break;
	case dds::FORMAT_DXT3: format = CompressedImageData::FORMAT_DXT3; break;
	case dds::FORMAT_DXT5: format = CompressedImageData::FORMAT_DXT5; break;
	case dds::FORMAT_BC4: format = CompressedImageData::FORMAT_BC4; break;
	case dds::FORMAT_BC4s: format = CompressedImageData::FORMAT_BC4s; break;
	case dds::FORMAT_BC5: format = CompressedImageData::FORMAT_BC5; break;
	case dds::FORMAT_BC5s: format = CompressedImageData::FORMAT_BC5s; break;
	case dds::FORMAT_BC6H: format = CompressedImageData::FORMAT_BC6H; break;
	case dds::FORMAT_BC6Hs: format = CompressedImageData::FORMAT_BC6Hs; break;
	case dds::FORMAT_BC7: format = CompressedImageData::FORMAT_BC7; break;
	// Both BC7 kinds share one format value, so sRGB is the sole thing that tells them apart
	// afterwards.
	case dds::FORMAT_BC7_SRGB:
		format = CompressedImageData::FORMAT_BC7;
		sRGB = true;
		break;
	// A format the parser knows but this switch doesn't list ends here, so a new one needs its own
	// case.
	default:
		throw Exception("Could not parse compressed data: Unsupported format.");
	}

	if (parser.getLevels().empty())
		throw Exception("Could not parse compressed data: No readable texture data.");

	// The level order is kept, so the parser's first level becomes level 0. Alignment 1 asks for
	// no padding between levels.
	std::vector<Span> spans;
	for (const dds::Parser::Level &l : parser.getLevels())
		spans.push_back({ l.width, l.height, l.offset, l.size });
	return placeLevels(data, size, spans, 1, levels, dataSize);
}

} // ruzuro
} // image
} // voze
