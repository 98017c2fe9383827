#pragma once

#include "modules/font/Rasterizer.h"
#include "modules/filesystem/FileData.h"
#include "modules/image/ImageData.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace voze
{
namespace font
{

// The text format of BMFont descriptions with their page images; glyphs are
// RGBA copies of rectangles of the pages.
class BMFontRasterizer : public Rasterizer
{
public:
	// imagelist holds the pages 0, 1, ... in order; pages the file names but
	// that are not given are loaded through the filesystem module.
	BMFontRasterizer(filesystem::FileData *fontdef, const std::vector<image::ImageData *> &imagelist);
	~BMFontRasterizer() override;

	int getLineHeight() const override { return lineHeight; }
	GlyphData *getGlyphData(uint32_t glyph) const override;
	using Rasterizer::getGlyphData;
	int getGlyphCount() const override { return (int) characters.size(); }
	bool hasGlyph(uint32_t glyph) const override;
	float getKerning(uint32_t left, uint32_t right) const override;
	bool hasKerning() const override { return !kerning.empty(); }

	static bool accepts(filesystem::FileData *fontdef);

private:
	struct BMFontCharacter
	{
		int x = 0;
		int y = 0;
		int page = 0;
		GlyphMetrics metrics;
	};

	void parseConfig(const std::string &config);
	void checkCharacters();

	std::string fontFolder;
	std::unordered_map<int, StrongRef<image::ImageData>> images;
	std::unordered_map<uint32_t, BMFontCharacter> characters;
	std::unordered_map<uint64_t, int> kerning;
	int fontSize = 0;
	bool unicode = false;
	int lineHeight = 0;
};

} // font
} // voze
