#pragma once

#include "modules/image/FormatHandler.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

// PNG through lodepng, with zlib doing the (de)compression.
class PNGHandler : public FormatHandler
{
public:
	bool canDecode(const unsigned char *data, size_t size) const override;
	bool canEncode(ImageData::EncodedFormat format) const override;
	DecodedImage decode(const unsigned char *data, size_t size) const override;
	EncodedImage encode(const DecodedImage &image, ImageData::EncodedFormat format) const override;
	void free(unsigned char *mem) const override;
};

} // ruzuro
} // image
} // voze
