/*
 * Holds one glyph's pixels in a zeroed buffer sized once at construction, which a rasterizer then
 * fills through getData. Glyphs without area, such as a space, keep a null buffer but still carry
 * metrics, so callers test getData before writing. The format names and the UTF-8 form of the code
 * point are what the Lua wrappers hand out.
 */
#include "modules/font/GlyphData.h"
#include "modules/font/utf8.h"
#include "common/Exception.h"

#include <cstring>
#include <limits>
#include <new>

namespace voze
{
namespace font
{

namespace
{

StringMap<GlyphData::Format, GlyphData::FORMAT_MAX_ENUM>::Entry formatEntries[] = {
	{ "luminancealpha", GlyphData::FORMAT_LUMINANCE_ALPHA },
	{ "rgba", GlyphData::FORMAT_RGBA },
};
StringMap<GlyphData::Format, GlyphData::FORMAT_MAX_ENUM> formatNames(formatEntries);

} // anonymous namespace

GlyphData::GlyphData(uint32_t glyph, GlyphMetrics metrics, Format format)
	: glyph(glyph), metrics(metrics), format(format)
{
	if (metrics.width > 0 && metrics.height > 0)
	{
		// A glyph's bytes must fit an int (GL uploads and getSize callers
		// count in ints): refuse anything bigger before allocating.
		uint64_t bytes = (uint64_t) metrics.width * (uint64_t) metrics.height * getPixelSize(format);
		// The product is worked out in 64 bits, where two ints times 4 cannot wrap: 32768x32768 at
		// 2 bytes gives 2147483648, one over the limit.
		if (bytes > (uint64_t) std::numeric_limits<int>::max())
			throw Exception("Glyph of %dx%d pixels is too large.", metrics.width, metrics.height);
		data = new (std::nothrow) unsigned char[bytes];
		if (data == nullptr)
			throw Exception("Out of memory.");
		memset(data, 0, bytes);
	}
}

GlyphData::~GlyphData()
{
	delete[] data;
}

size_t GlyphData::getSize() const
{
	if (data == nullptr)
		return 0;
	return (size_t) metrics.width * (size_t) metrics.height * getPixelSize();
}

void *GlyphData::getData(int x, int y) const
{
	// With width 10 and 2 bytes per pixel, (3, 2) lies at (2 * 10 + 3) * 2 = 46.
	size_t offset = ((size_t) y * (size_t) metrics.width + (size_t) x) * getPixelSize();
	return data + offset;
}

size_t GlyphData::getPixelSize() const
{
	return getPixelSize(format);
}

size_t GlyphData::getPixelSize(Format format)
{
	switch (format)
	{
	case FORMAT_LUMINANCE_ALPHA:
		return 2;
	case FORMAT_RGBA:
	default:
		return 4;
	}
}

std::string GlyphData::getGlyphString() const
{
	// Raises for values that have no encoding, such as the 0xFFFFFFFF that luax_checkcodepoint can
	// return.
	return utf8Encode(glyph);
}

bool GlyphData::getConstant(const char *in, Format &out) { return formatNames.find(in, out); }
bool GlyphData::getConstant(Format in, const char *&out) { return formatNames.find(in, out); }

} // font
} // voze
