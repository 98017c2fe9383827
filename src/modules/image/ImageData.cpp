#include "modules/image/ImageData.h"

#include "common/Exception.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace voze
{
namespace image
{

ImageData::~ImageData()
{
	releaseData();
}

void ImageData::freeData(unsigned char *pixels)
{
	delete[] pixels;
}

void ImageData::releaseData()
{
	if (data != nullptr)
		freeData(data);
	data = nullptr;
}

size_t ImageData::checkedSize(int64_t w, int64_t h)
{
	if (w < 1 || h < 1)
		throw Exception("Invalid image size.");
	// Both factors are below 2^31, so the product cannot overflow 64 bits.
	if (w > INT32_MAX || h > INT32_MAX || (uint64_t) w * (uint64_t) h * sizeof(pixel) > MAX_BYTES)
		throw Exception("Image too large: %lldx%lld pixels need more than %llu bytes.", (long long) w,
		                (long long) h, (unsigned long long) MAX_BYTES);
	return (size_t) w * (size_t) h * sizeof(pixel);
}

void ImageData::setPixel(int x, int y, pixel p)
{
	if (!inside(x, y))
		throw Exception("Attempt to set out-of-range pixel!");
	std::lock_guard<std::recursive_mutex> lock(mutex);
	setPixelUnsafe(x, y, p);
}

pixel ImageData::getPixel(int x, int y) const
{
	if (!inside(x, y))
		throw Exception("Attempt to get out-of-range pixel!");
	std::lock_guard<std::recursive_mutex> lock(mutex);
	return getPixelUnsafe(x, y);
}

// Moves a negative start `a` to 0, shifting the paired start `b` and
// shortening the length to match.
static void clipStart(int64_t &a, int64_t &b, int64_t &length)
{
	if (a < 0)
	{
		length += a;
		b -= a;
		a = 0;
	}
}

void ImageData::paste(ImageData *src, int dx_, int dy_, int sx_, int sy_, int sw_, int sh_)
{
	// Two images are always locked in address order, so two threads pasting
	// in opposite directions cannot deadlock. The mutex is recursive, so a
	// paste of an image onto itself simply locks it twice.
	std::recursive_mutex *first = &src->mutex, *second = &mutex;
	if (std::less<std::recursive_mutex *>()(second, first))
		std::swap(first, second);
	std::lock_guard<std::recursive_mutex> lock1(*first);
	std::lock_guard<std::recursive_mutex> lock2(*second);

	// 64-bit arithmetic: offsets and sizes come straight from Lua and their
	// sums must not wrap.
	int64_t dx = dx_, dy = dy_, sx = sx_, sy = sy_, sw = sw_, sh = sh_;
	const int64_t srcW = src->width, srcH = src->height;

	if (sx >= srcW || sx + sw < 0 || sy >= srcH || sy + sh < 0 || dx >= width || dx + sw < 0 ||
	    dy >= height || dy + sh < 0)
		return;

	clipStart(dx, sx, sw);
	clipStart(dy, sy, sh);
	clipStart(sx, dx, sw);
	clipStart(sy, dy, sh);
	sw = std::min(sw, std::min((int64_t) width - dx, srcW - sx));
	sh = std::min(sh, std::min((int64_t) height - dy, srcH - sy));
	if (sw <= 0 || sh <= 0)
		return;

	pixel *d = (pixel *) data;
	const pixel *s = (const pixel *) src->data;

	if (sw == width && sw == srcW && sh == height && sh == srcH)
	{
		if (d != s)
			memcpy(d, s, (size_t) sw * (size_t) sh * sizeof(pixel));
		return;
	}

	// Rows are moved with memmove, and a downward move onto the same image
	// goes bottom-up, so overlapping rectangles copy as if from a snapshot.
	const size_t rowBytes = (size_t) sw * sizeof(pixel);
	if (d == s && dy > sy)
	{
		for (int64_t i = sh - 1; i >= 0; i--)
			memmove(d + (dy + i) * width + dx, s + (sy + i) * srcW + sx, rowBytes);
	}
	else
	{
		for (int64_t i = 0; i < sh; i++)
			memmove(d + (dy + i) * width + dx, s + (sy + i) * srcW + sx, rowBytes);
	}
}

StringMap<ImageData::EncodedFormat, ImageData::ENCODED_MAX_ENUM>::Entry ImageData::encodedFormatEntries[] = {
	{ "tga", ENCODED_TGA },
	{ "png", ENCODED_PNG },
};

StringMap<ImageData::EncodedFormat, ImageData::ENCODED_MAX_ENUM> ImageData::encodedFormats(
	ImageData::encodedFormatEntries);

bool ImageData::getConstant(const char *in, EncodedFormat &out)
{
	return encodedFormats.find(in, out);
}

bool ImageData::getConstant(EncodedFormat in, const char *&out)
{
	return encodedFormats.find(in, out);
}

} // image
} // voze
