/*
 * Cuts glyphs out of an image strip. The constructor scans the top row once and maps each code
 * point to a range of columns; getGlyphData later copies that range at full image height, turning
 * separator-coloured pixels transparent. The pixels are read again at each request, so both steps
 * take the image's mutex.
 */
#include "modules/font/ImageRasterizer.h"

#include <cstring>
#include <mutex>

namespace voze
{
namespace font
{

namespace
{

bool samePixel(const image::pixel &a, const image::pixel &b)
{
	return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // anonymous namespace

ImageRasterizer::ImageRasterizer(image::ImageData *data, const uint32_t *glyphlist, int count, int extraspacing)
	: imageData(data), glyphs(glyphlist, glyphlist + (count > 0 ? count : 0)), numglyphs(count > 0 ? count : 0),
	  extraSpacing(extraspacing)
{
	// Ascent, descent and advance stay 0 for image fonts.
	metrics.height = data->getHeight();
	load();
}

ImageRasterizer::~ImageRasterizer()
{
}

void ImageRasterizer::load()
{
	std::lock_guard<std::recursive_mutex> lock(imageData->getMutex());

	const image::pixel *pixels = (const image::pixel *) imageData->getData();
	int imgw = imageData->getWidth();

	spacer = pixels[0];

	int start = 0;
	int end = 0;

	// For a top row S A A S B S, the first code point gets x 1 and width 2, the second x 4 and
	// width 1. A code point listed twice keeps its last range.
	for (int i = 0; i < numglyphs; ++i)
	{
		start = end;

		while (start < imgw && samePixel(pixels[start], spacer))
			++start;

		// The row ended: the remaining code points get no glyph.
		if (start >= imgw)
			break;

		end = start;
		while (end < imgw && !samePixel(pixels[end], spacer))
			++end;

		imageGlyphs[glyphs[i]] = { start, end - start };
	}
}

GlyphData *ImageRasterizer::getGlyphData(uint32_t glyph) const
{
	GlyphMetrics gm;
	auto it = imageGlyphs.find(glyph);
	if (it != imageGlyphs.end())
	{
		gm.width = it->second.width;
		gm.advance = it->second.width + extraSpacing;
	}
	gm.height = metrics.height;

	GlyphData *g = new GlyphData(glyph, gm, GlyphData::FORMAT_RGBA);
	// A code point outside the map has width 0 and so no buffer; leaving here keeps the end
	// iterator from being read below.
	if (g->getData() == nullptr)
		return g;

	std::lock_guard<std::recursive_mutex> lock(imageData->getMutex());

	const image::pixel *pixels = (const image::pixel *) imageData->getData();
	int imgw = imageData->getWidth();
	image::pixel *out = (image::pixel *) g->getData();
	int x0 = it->second.x;

	for (int y = 0; y < gm.height; y++)
	{
		for (int x = 0; x < gm.width; x++)
		{
			image::pixel p = pixels[(size_t) y * imgw + x0 + x];
			if (samePixel(p, spacer))
				p = { 0, 0, 0, 0 };
			out[(size_t) y * gm.width + x] = p;
		}
	}

	return g;
}

bool ImageRasterizer::hasGlyph(uint32_t glyph) const
{
	return imageGlyphs.find(glyph) != imageGlyphs.end();
}

} // font
} // voze
