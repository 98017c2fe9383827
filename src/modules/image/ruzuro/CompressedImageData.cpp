/*
 * Picks the first handler that accepts the bytes, lets its parse fill the inherited fields, then
 * settles who owns the returned block.
 */
#include "modules/image/ruzuro/CompressedImageData.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

CompressedImageData::CompressedImageData(const Handlers &handlers, Data *source)
{
	const unsigned char *bytes = (const unsigned char *) source->getData();
	size_t size = source->getSize();

	CompressedFormatHandler *parser = nullptr;
	for (const auto &h : handlers)
	{
		if (h->canParse(bytes, size))
		{
			parser = h.get();
			break;
		}
	}

	if (parser == nullptr)
		throw Exception("Could not parse compressed data: Unknown format.");

	CompressedFormatHandler::Block block = parser->parse(bytes, size, levels, dataSize, format, sRGB);
	if (block.data == nullptr)
		throw Exception("Could not parse compressed data.");

	const char *fault = nullptr;
	if (format == FORMAT_UNKNOWN)
		fault = "Could not parse compressed data: Unknown format.";
	else if (levels.empty() || dataSize == 0)
		fault = "Could not parse compressed data: No valid data?";
	// The block is not yet in data, so the base destructor would not free it; new[] memory has to
	// be released here before throwing.
	if (fault != nullptr)
	{
		if (!block.inFile)
			delete[] block.data;
		levels.clear();
		throw Exception("%s", fault);
	}

	// Setting file is what stops the base destructor from deleting a block that lies inside the
	// source.
	if (block.inFile)
		file.set(source);
	data = block.data;
}

} // ruzuro
} // image
} // voze
