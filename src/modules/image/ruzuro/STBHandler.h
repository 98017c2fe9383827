#pragma once

#include "modules/image/FormatHandler.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

// Every raster format stb_image reads (JPEG, BMP, TGA, GIF, ...), and the
// module's own uncompressed TGA writer.
class STBHandler : public FormatHandler
{
public:
	bool canDecode(const unsigned char *data, size_t size) const override;
	bool canEncode(ImageData::EncodedFormat format) const override;
	DecodedImage decode(const unsigned char *data, size_t size) const override;
	EncodedImage encode(const DecodedImage &image, ImageData::EncodedFormat format) const override;
	void free(unsigned char *mem) const override;

	// Why stb_image must not be given these bytes, or nullptr when it may:
	// even asking it for the image's size reads the whole JPEG header.
	static const char *unsafeInput(const unsigned char *data, size_t size);
	// The same for the part that asking for the image's size reads.
	static const char *unsafeHeader(const unsigned char *data, size_t size);

	// TGA stores its sizes in 16 bits.
	static const int MAX_TGA_SIZE = 65535;
};

} // ruzuro
} // image
} // voze
