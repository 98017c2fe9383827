#include "modules/image/ruzuro/STBHandler.h"

#include "common/Exception.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace voze
{
namespace image
{
namespace ruzuro
{

// Any image up to this many pixels may be claimed by a file of any size.
static const uint64_t PLAUSIBLE_FREE_PIXELS = 4096ull * 4096ull;
static const uint64_t PLAUSIBLE_PIXELS_PER_BYTE = 4096;

bool STBHandler::canDecode(const unsigned char *data, size_t size) const
{
	// stb_image takes its input size as an int.
	if (size == 0 || size > INT_MAX)
		return false;
	int w = 0, h = 0, comp = 0;
	return stbi_info_from_memory(data, (int) size, &w, &h, &comp) != 0 && w > 0 && h > 0;
}

bool STBHandler::canEncode(ImageData::EncodedFormat format) const
{
	return format == ImageData::ENCODED_TGA;
}

FormatHandler::DecodedImage STBHandler::decode(const unsigned char *data, size_t size) const
{
	if (size > INT_MAX)
		throw Exception("Could not decode image with stb_image (%s).", "file too large");

	// Refuse oversized images before stb_image allocates anything for them.
	// stb_image allocates the whole image from the header before reading a
	// pixel, so a file of a few bytes claiming a huge run-length image would
	// cost gigabytes. No format it reads packs more than a few thousand
	// pixels into a byte (GIF's LZW comes closest), so larger claims are
	// refused.
	int w = 0, h = 0, comp = 0;
	if (stbi_info_from_memory(data, (int) size, &w, &h, &comp) != 0)
	{
		ImageData::checkedSize(w, h);
		const uint64_t pixels = (uint64_t) w * (uint64_t) h;
		if (pixels > PLAUSIBLE_FREE_PIXELS && pixels / PLAUSIBLE_PIXELS_PER_BYTE > (uint64_t) size)
			throw Exception("Could not decode image with stb_image (a %dx%d image cannot fit in %zu bytes).", w, h,
			                size);
	}

	DecodedImage img;
	img.data = stbi_load_from_memory(data, (int) size, &img.width, &img.height, &comp, 4);
	if (img.data == nullptr || img.width <= 0 || img.height <= 0)
	{
		stbi_image_free(img.data);
		const char *reason = stbi_failure_reason();
		throw Exception("Could not decode image with stb_image (%s).", reason ? reason : "unknown error");
	}
	img.size = (size_t) img.width * (size_t) img.height * 4;
	return img;
}

FormatHandler::EncodedImage STBHandler::encode(const DecodedImage &img, ImageData::EncodedFormat format) const
{
	if (format != ImageData::ENCODED_TGA)
		throw Exception("Invalid format.");

	// The header keeps sizes in 16 bits; a larger image would be written with
	// truncated sizes and be unreadable.
	if (img.width > MAX_TGA_SIZE || img.height > MAX_TGA_SIZE)
		throw Exception("Cannot encode a %dx%d image as TGA: neither side may exceed %d pixels.", img.width,
		                img.height, MAX_TGA_SIZE);

	const size_t headerSize = 18;
	const size_t pixelBytes = (size_t) img.width * (size_t) img.height * 4;

	EncodedImage out;
	out.size = headerSize + pixelBytes;
	out.data = (unsigned char *) malloc(out.size);
	if (out.data == nullptr)
		throw Exception("Out of memory.");

	unsigned char *h = out.data;
	memset(h, 0, headerSize);
	h[2] = 2;    // uncompressed true-colour
	h[7] = 32;   // colour map entry size
	h[12] = (unsigned char) (img.width & 0xFF);
	h[13] = (unsigned char) (img.width >> 8);
	h[14] = (unsigned char) (img.height & 0xFF);
	h[15] = (unsigned char) (img.height >> 8);
	h[16] = 32;   // bits per pixel
	h[17] = 0x20; // top-left origin: rows stored top to bottom

	// RGBA to BGRA.
	const unsigned char *src = img.data;
	unsigned char *dst = out.data + headerSize;
	for (size_t i = 0; i < pixelBytes; i += 4)
	{
		dst[i + 0] = src[i + 2];
		dst[i + 1] = src[i + 1];
		dst[i + 2] = src[i + 0];
		dst[i + 3] = src[i + 3];
	}
	return out;
}

void STBHandler::free(unsigned char *mem) const
{
	if (mem != nullptr)
		::free(mem);
}

} // ruzuro
} // image
} // voze
