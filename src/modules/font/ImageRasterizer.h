#pragma once

#include "modules/font/Rasterizer.h"
#include "modules/image/ImageData.h"

#include <map>
#include <vector>

namespace voze
{
namespace font
{

// An image strip whose glyphs are separated by columns of the colour of its
// first pixel; only the top row is scanned for the separators.
class ImageRasterizer : public Rasterizer
{
public:
	ImageRasterizer(image::ImageData *imageData, const uint32_t *glyphs, int numglyphs, int extraspacing);
	~ImageRasterizer() override;

	int getLineHeight() const override { return getHeight(); }
	GlyphData *getGlyphData(uint32_t glyph) const override;
	using Rasterizer::getGlyphData;
	int getGlyphCount() const override { return numglyphs; }
	bool hasGlyph(uint32_t glyph) const override;

private:
	struct ImageGlyphData
	{
		int x;
		int width;
	};

	void load();

	StrongRef<image::ImageData> imageData;
	std::vector<uint32_t> glyphs;
	int numglyphs;
	int extraSpacing;
	image::pixel spacer;
	std::map<uint32_t, ImageGlyphData> imageGlyphs;
};

} // font
} // voze
