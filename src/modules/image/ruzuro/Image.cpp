/*
 * Sets up the decoders and container readers once, then creates image objects by passing them the
 * matching list. Unqualified ImageData and CompressedImageData mean this namespace's subclasses
 * here, while the return types name the base classes.
 */
#include "modules/image/ruzuro/Image.h"

#include "modules/image/ruzuro/CompressedHandlers.h"
#include "modules/image/ruzuro/PNGHandler.h"
#include "modules/image/ruzuro/STBHandler.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

Image::Image()
{
	formatHandlers.emplace_back(new PNGHandler(), StrongRef<FormatHandler>::ACQUIRE);
	formatHandlers.emplace_back(new STBHandler(), StrongRef<FormatHandler>::ACQUIRE);

	// The first reader that accepts a file gets it, with no second try if its parse throws, so the
	// order decides when two would accept the same bytes.
	compressedHandlers.emplace_back(new DDSHandler(), StrongRef<CompressedFormatHandler>::ACQUIRE);
	compressedHandlers.emplace_back(new PVRHandler(), StrongRef<CompressedFormatHandler>::ACQUIRE);
	compressedHandlers.emplace_back(new KTXHandler(), StrongRef<CompressedFormatHandler>::ACQUIRE);
	compressedHandlers.emplace_back(new PKMHandler(), StrongRef<CompressedFormatHandler>::ACQUIRE);
	compressedHandlers.emplace_back(new ASTCHandler(), StrongRef<CompressedFormatHandler>::ACQUIRE);
}

Image::~Image()
{
}

voze::image::ImageData *Image::newImageData(Data *file, const std::string &name)
{
	return new ImageData(formatHandlers, file->getData(), file->getSize(), name);
}

voze::image::ImageData *Image::newImageData(int width, int height)
{
	return new ImageData(formatHandlers, width, height);
}

voze::image::ImageData *Image::newImageData(int width, int height, void *data, bool own)
{
	return new ImageData(formatHandlers, width, height, data, own);
}

voze::image::CompressedImageData *Image::newCompressedData(Data *file)
{
	return new CompressedImageData(compressedHandlers, file);
}

bool Image::isCompressed(Data *file)
{
	// This asks the same list the same question as newCompressedData, but looks no further than
	// canParse. True is no promise that parsing works: an .astc file cut short after its header
	// still passes here and then throws in parse.
	for (const auto &h : compressedHandlers)
	{
		if (h->canParse((const unsigned char *) file->getData(), file->getSize()))
			return true;
	}
	return false;
}

} // ruzuro
} // image
} // voze
