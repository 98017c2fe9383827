#pragma once

#include "common/Data.h"
#include "common/StringMap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace voze
{
namespace font
{

// Sizes of one glyph in pixels. bearingY is the distance from the baseline
// up to the bitmap's top row.
struct GlyphMetrics
{
	int height = 0;
	int width = 0;
	int advance = 0;
	int bearingX = 0;
	int bearingY = 0;
};

// The bitmap and metrics of one code point.
class GlyphData : public Data
{
public:
	enum Format
	{
		FORMAT_LUMINANCE_ALPHA,
		FORMAT_RGBA,
		FORMAT_MAX_ENUM
	};

	// The pixels are allocated (zeroed) only when width and height are both
	// positive; sizes whose byte count does not fit are refused.
	GlyphData(uint32_t glyph, GlyphMetrics metrics, Format format);
	~GlyphData() override;

	void *getData() const override { return data; }
	size_t getSize() const override;

	// Pixel (x, y), rows top first; no bounds check.
	void *getData(int x, int y) const;
	size_t getPixelSize() const;

	int getHeight() const { return metrics.height; }
	int getWidth() const { return metrics.width; }
	uint32_t getGlyph() const { return glyph; }
	std::string getGlyphString() const;
	int getAdvance() const { return metrics.advance; }
	int getBearingX() const { return metrics.bearingX; }
	int getBearingY() const { return metrics.bearingY; }
	int getMinX() const { return metrics.bearingX; }
	int getMinY() const { return metrics.height - metrics.bearingY; }
	int getMaxX() const { return metrics.bearingX + metrics.width; }
	int getMaxY() const { return metrics.bearingY; }
	Format getFormat() const { return format; }
	const GlyphMetrics &getMetrics() const { return metrics; }

	static size_t getPixelSize(Format format);

	static bool getConstant(const char *in, Format &out);
	static bool getConstant(Format in, const char *&out);

private:
	uint32_t glyph;
	GlyphMetrics metrics;
	unsigned char *data = nullptr;
	Format format;
};

} // font
} // voze
