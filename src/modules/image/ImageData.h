#pragma once

#include "common/Data.h"
#include "common/StringMap.h"
#include "modules/filesystem/FileData.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace voze
{
namespace image
{

// One RGBA8 pixel, r in the lowest byte when read as a 32-bit unit.
struct pixel
{
	uint8_t r, g, b, a;
};

// Decoded 8-bit RGBA pixels, rows top to bottom. The pixel array never
// changes size after construction. Checked accessors, paste and encode hold
// the image's mutex so the data can be shared with worker threads; the
// unsafe accessors and the raw pointer do not lock.
class ImageData : public Data
{
public:
	enum EncodedFormat
	{
		ENCODED_TGA,
		ENCODED_PNG,
		ENCODED_MAX_ENUM
	};

	// The largest pixel array an image may have. Anything bigger is refused
	// before allocating, so a hostile header cannot ask for gigabytes.
	static constexpr uint64_t MAX_BYTES = uint64_t(1) << 31;

	~ImageData() override;

	void *getData() const override { return data; }
	size_t getSize() const override { return (size_t) width * (size_t) height * sizeof(pixel); }

	int getWidth() const { return width; }
	int getHeight() const { return height; }

	bool inside(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }

	// Checked (raise on out-of-range coordinates) and locked.
	void setPixel(int x, int y, pixel p);
	pixel getPixel(int x, int y) const;

	// Neither checked nor locked.
	void setPixelUnsafe(int x, int y, pixel p) { ((pixel *) data)[(size_t) y * width + x] = p; }
	pixel getPixelUnsafe(int x, int y) const { return ((const pixel *) data)[(size_t) y * width + x]; }

	// Copies the rectangle (sx, sy, sw, sh) of src to (dx, dy), clipped to
	// both images. src may be this image, with overlapping rectangles.
	void paste(ImageData *src, int dx, int dy, int sx, int sy, int sw, int sh);

	// Recursive: the owning thread may lock it again (mapPixel callbacks that
	// read pixels, a paste of an image onto itself).
	std::recursive_mutex &getMutex() const { return mutex; }

	// The image encoded in the given format, as a new FileData named
	// `filename` (the caller owns its one reference).
	virtual filesystem::FileData *encode(EncodedFormat format, const char *filename) const = 0;

	// Byte size of a width x height image; raises for sizes below 1 or
	// above MAX_BYTES.
	static size_t checkedSize(int64_t width, int64_t height);

	static bool getConstant(const char *in, EncodedFormat &out);
	static bool getConstant(EncodedFormat in, const char *&out);

protected:
	ImageData() {}

	// Releases the pixel array; subclasses that allocate it differently
	// override freeData and call release from their destructor.
	virtual void freeData(unsigned char *pixels);
	void releaseData();

	int width = 0;
	int height = 0;
	unsigned char *data = nullptr;
	mutable std::recursive_mutex mutex;

private:
	static StringMap<EncodedFormat, ENCODED_MAX_ENUM>::Entry encodedFormatEntries[];
	static StringMap<EncodedFormat, ENCODED_MAX_ENUM> encodedFormats;
};

} // image
} // voze
