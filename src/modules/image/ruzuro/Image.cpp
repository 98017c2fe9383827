#include "modules/image/ruzuro/Image.h"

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

bool Image::isCompressed(Data *)
{
	// No GPU-compressed container readers are built in yet.
	return false;
}

} // ruzuro
} // image
} // voze
