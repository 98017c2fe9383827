/*
 * Builds the object from the first handler, in list order, whose canParse accepts the file; later
 * handlers are not tried if its parse fails. parse fills the levels, size, format and sRGB members
 * by reference.
 */
#include "modules/image/ruzuro/CompressedImageData.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

CompressedImageData::CompressedImageData(const Handlers &handlers, const unsigned char *file, size_t size)
{
	CompressedFormatHandler *parser = nullptr;
	for (const auto &h : handlers)
	{
		if (h->canParse(file, size))
		{
			parser = h.get();
			break;
		}
	}

	if (parser == nullptr)
		throw Exception("Could not parse compressed data: Unknown format.");

	unsigned char *block = parser->parse(file, size, levels, dataSize, format, sRGB);
	if (block == nullptr)
		throw Exception("Could not parse compressed data.");

	if (format == FORMAT_UNKNOWN)
	{
		// The block is not in data yet, so nothing else would free it when this throws.
		delete[] block;
		throw Exception("Could not parse compressed data: Unknown format.");
	}

	if (levels.empty() || dataSize == 0)
	{
		delete[] block;
		throw Exception("Could not parse compressed data: No valid data?");
	}

	data = block;
}

} // ruzuro
} // image
} // voze
