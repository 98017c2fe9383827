#pragma once

#include "common/Data.h"
#include "common/StringMap.h"
#include "modules/font/Rasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace voze
{
namespace font
{
namespace freetype
{

// The FreeType library handle, shared by the module and every face made
// with it, so it outlives them whatever order Lua collects them in.
class Library : public Object
{
public:
	Library();
	~Library() override;
	FT_Library get() const { return library; }

private:
	FT_Library library = nullptr;
};

// Vector fonts through FreeType: grey-level (or 1-bit for "mono") coverage in
// luminance-alpha glyphs.
class TrueTypeRasterizer : public Rasterizer
{
public:
	enum Hinting
	{
		HINTING_NORMAL,
		HINTING_LIGHT,
		HINTING_MONO,
		HINTING_NONE,
		HINTING_MAX_ENUM
	};

	// Larger sizes would make glyph bitmaps whose byte count overflows.
	static const int MAX_SIZE = 16383;

	TrueTypeRasterizer(Library *library, Data *data, int size, Hinting hinting);
	~TrueTypeRasterizer() override;

	int getLineHeight() const override;
	GlyphData *getGlyphData(uint32_t glyph) const override;
	using Rasterizer::getGlyphData;
	int getGlyphCount() const override;
	bool hasGlyph(uint32_t glyph) const override;
	float getKerning(uint32_t left, uint32_t right) const override;
	bool hasKerning() const override;

	// Whether FreeType can open the data as a font.
	static bool accepts(Library *library, Data *data);

	static bool getConstant(const char *in, Hinting &out);
	static bool getConstant(Hinting in, const char *&out);

private:
	StrongRef<Library> library;
	StrongRef<Data> data;
	FT_Face face = nullptr;
	Hinting hinting;
};

} // freetype
} // font
} // voze
