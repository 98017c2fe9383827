#pragma once

// The font module: turns font files into rasterizers.

#include "common/Module.h"
#include "modules/filesystem/FileData.h"
#include "modules/font/Rasterizer.h"
#include "modules/font/freetype/TrueTypeRasterizer.h"
#include "modules/image/ImageData.h"

#include <mutex>
#include <string>
#include <vector>

namespace voze
{
namespace font
{

// The Vera Sans TrueType file built into the program, used whenever no font
// file is given.
class DefaultFontData : public Data
{
public:
	void *getData() const override;
	size_t getSize() const override;
};

class Font : public Module
{
public:
	using Hinting = freetype::TrueTypeRasterizer::Hinting;

	ModuleType getModuleType() const override { return M_FONT; }

	// Every factory returns a new object; the caller owns its one reference.

	// A TrueType font FreeType accepts (12 px, normal hinting) or a BMFont
	// description; anything else raises "Invalid font file: <name>".
	virtual Rasterizer *newRasterizer(filesystem::FileData *data) = 0;
	// The built-in font.
	virtual Rasterizer *newTrueTypeRasterizer(int size, Hinting hinting) = 0;
	virtual Rasterizer *newTrueTypeRasterizer(Data *data, int size, Hinting hinting) = 0;
	virtual Rasterizer *newBMFontRasterizer(filesystem::FileData *fontdef, const std::vector<image::ImageData *> &images) = 0;
	virtual Rasterizer *newImageRasterizer(image::ImageData *data, const std::string &glyphs, int extraspacing) = 0;
	virtual Rasterizer *newImageRasterizer(image::ImageData *data, const uint32_t *glyphs, int count, int extraspacing) = 0;

	GlyphData *newGlyphData(Rasterizer *r, const std::string &glyph) { return r->getGlyphData(glyph); }
	GlyphData *newGlyphData(Rasterizer *r, uint32_t glyph) { return r->getGlyphData(glyph); }
};

namespace freetype
{

class Font final : public font::Font
{
public:
	Font();
	~Font() override;

	const char *getName() const override { return "voze.font.freetype"; }

	Rasterizer *newRasterizer(filesystem::FileData *data) override;
	Rasterizer *newTrueTypeRasterizer(int size, Hinting hinting) override;
	Rasterizer *newTrueTypeRasterizer(Data *data, int size, Hinting hinting) override;
	Rasterizer *newBMFontRasterizer(filesystem::FileData *fontdef, const std::vector<image::ImageData *> &images) override;
	Rasterizer *newImageRasterizer(image::ImageData *data, const std::string &glyphs, int extraspacing) override;
	Rasterizer *newImageRasterizer(image::ImageData *data, const uint32_t *glyphs, int count, int extraspacing) override;

private:
	// FreeType starts with the first TrueType font, not with the module: the
	// library itself is loaded then (see FreeTypeLoader.cpp). Worker threads
	// share the module, hence the lock.
	Library *getLibrary();

	std::mutex libraryMutex;
	StrongRef<Library> library;
};

} // freetype

} // font
} // voze
