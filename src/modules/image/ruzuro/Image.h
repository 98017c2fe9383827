#pragma once

#include "modules/image/Image.h"
#include "modules/image/ruzuro/CompressedImageData.h"
#include "modules/image/ruzuro/ImageData.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

class Image : public voze::image::Image
{
public:
	Image();
	~Image() override;

	const char *getName() const override { return "voze.image.ruzuro"; }

	using voze::image::Image::newImageData;
	voze::image::ImageData *newImageData(Data *file, const std::string &name) override;
	voze::image::ImageData *newImageData(int width, int height) override;
	voze::image::ImageData *newImageData(int width, int height, void *data, bool own = false) override;
	voze::image::CompressedImageData *newCompressedData(Data *file) override;
	bool isCompressed(Data *file) override;

private:
	// Tried in this order; PNG first so lodepng, not stb_image, reads PNGs.
	ImageData::Handlers formatHandlers;
	// Tried in this order: DDS, PVR, KTX, PKM, ASTC.
	CompressedImageData::Handlers compressedHandlers;
};

} // ruzuro
} // image
} // voze
