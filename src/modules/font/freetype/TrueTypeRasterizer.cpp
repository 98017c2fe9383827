#include "modules/font/freetype/TrueTypeRasterizer.h"
#include "common/Exception.h"

#include <cstddef>
#include <cstring>

namespace voze
{
namespace font
{
namespace freetype
{

namespace
{

StringMap<TrueTypeRasterizer::Hinting, TrueTypeRasterizer::HINTING_MAX_ENUM>::Entry hintingEntries[] = {
	{ "normal", TrueTypeRasterizer::HINTING_NORMAL },
	{ "light", TrueTypeRasterizer::HINTING_LIGHT },
	{ "mono", TrueTypeRasterizer::HINTING_MONO },
	{ "none", TrueTypeRasterizer::HINTING_NONE },
};
StringMap<TrueTypeRasterizer::Hinting, TrueTypeRasterizer::HINTING_MAX_ENUM> hintingNames(hintingEntries);

} // anonymous namespace

Library::Library()
{
	if (FT_Init_FreeType(&library) != 0)
		throw Exception("TrueTypeFont Loading error: FT_Init_FreeType failed");
}

Library::~Library()
{
	FT_Done_FreeType(library);
}

TrueTypeRasterizer::TrueTypeRasterizer(Library *library, Data *data, int size, Hinting hinting)
	: library(library), data(data), hinting(hinting)
{
	if (size < 1 || size > MAX_SIZE)
		throw Exception("Invalid TrueType font size: %d", size);

	// FreeType reads this buffer in place and copies nothing, so the data member must hold it
	// until the face is closed.
	FT_Error err = FT_New_Memory_Face(library->get(), (const FT_Byte *) data->getData(), (FT_Long) data->getSize(), 0, &face);
	if (err != 0)
		throw Exception("TrueType Font loading error: FT_New_Face failed: 0x%x (problem with font file?)", (unsigned) err);

	err = FT_Set_Pixel_Sizes(face, size, size);
	if (err != 0)
	{
		// The destructor does not run when a constructor throws, so the face is closed by hand.
		FT_Done_Face(face);
		throw Exception("TrueType Font loading error: FT_Set_Pixel_Sizes failed: 0x%x (invalid size?)", (unsigned) err);
	}

	FT_Size_Metrics s = face->size->metrics;
	// These values are in 1/64 pixel and the shift rounds down: 700 gives 10, and a descender of
	// -200 gives -4.
	metrics.advance = (int) (s.max_advance >> 6);
	metrics.ascent = (int) (s.ascender >> 6);
	metrics.descent = (int) (s.descender >> 6);
	metrics.height = (int) (s.height >> 6);
}

TrueTypeRasterizer::~TrueTypeRasterizer()
{
	// Runs before the data and library members let go of what the face still uses.
	FT_Done_Face(face);
}

int TrueTypeRasterizer::getLineHeight() const
{
	// A height of 15 gives 18.75, cut to 18.
	return (int) (getHeight() * 1.25);
}

GlyphData *TrueTypeRasterizer::getGlyphData(uint32_t glyph) const
{
	FT_Int32 loadflags = FT_LOAD_DEFAULT;
	switch (hinting)
	{
	case HINTING_LIGHT:
		loadflags = FT_LOAD_TARGET_LIGHT;
		break;
	case HINTING_MONO:
		loadflags = FT_LOAD_TARGET_MONO;
		break;
	case HINTING_NONE:
		loadflags = FT_LOAD_NO_HINTING;
		break;
	case HINTING_NORMAL:
	default:
		break;
	}

	FT_Error err = FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph), loadflags);
	if (err != 0)
		throw Exception("TrueType Font glyph error: FT_Load_Glyph failed (0x%x)", (unsigned) err);

	// Render in the face's own glyph slot: the bitmap is only read until the
	// next load, and copying the outline into a separate FT_Glyph first (to
	// render that) costs an allocation and a copy per glyph for the same
	// bitmap, bearings and advance.
	FT_GlyphSlot slot = face->glyph;
	FT_Render_Mode mode = hinting == HINTING_MONO ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
	err = FT_Render_Glyph(slot, mode);
	if (err != 0)
		throw Exception("TrueType Font glyph error: FT_Render_Glyph failed (0x%x)", (unsigned) err);

	const FT_Bitmap &bitmap = slot->bitmap;

	GlyphMetrics gm;
	gm.height = (int) bitmap.rows;
	gm.width = (int) bitmap.width;
	gm.advance = (int) (slot->advance.x >> 6);
	gm.bearingX = slot->bitmap_left;
	gm.bearingY = slot->bitmap_top;

	if (gm.width > 0 && gm.height > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
		throw Exception("Unknown TrueType glyph pixel mode.");

	GlyphData *g = new GlyphData(glyph, gm, GlyphData::FORMAT_LUMINANCE_ALPHA);
	if (g->getData() == nullptr)
		return g;

	// Rows go down by the pitch; a negative pitch stores them bottom first.
	const int width = gm.width;
	const ptrdiff_t pitch = bitmap.pitch;
	const unsigned char *row = bitmap.buffer;
	if (pitch < 0)
		row -= pitch * (gm.height - 1);

	unsigned char *out = (unsigned char *) g->getData();
	if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
	{
		for (int y = 0; y < gm.height; y++, row += pitch, out += 2 * width)
		{
			for (int x = 0; x < width; x++)
			{
				out[2 * x] = 255;
				out[2 * x + 1] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
			}
		}
	}
	else
	{
		// Grey rows are usually packed (pitch == width): then the glyph is one
		// run of pixels, long enough for the loop to go wide, where rows of a
		// small glyph (a dozen pixels) would mostly take the scalar tail.
		int runs = gm.height;
		size_t run = (size_t) width;
		if (pitch == width)
		{
			run *= (size_t) gm.height;
			runs = 1;
		}
		for (int y = 0; y < runs; y++, row += pitch, out += 2 * run)
		{
			for (size_t x = 0; x < run; x++)
			{
				out[2 * x] = 255;
				out[2 * x + 1] = row[x];
			}
		}
	}

	return g;
}

int TrueTypeRasterizer::getGlyphCount() const
{
	return (int) face->num_glyphs;
}

bool TrueTypeRasterizer::hasGlyph(uint32_t glyph) const
{
	return FT_Get_Char_Index(face, glyph) != 0;
}

float TrueTypeRasterizer::getKerning(uint32_t left, uint32_t right) const
{
	// Stays 0 if FreeType reports an error; otherwise it is in 1/64 pixel, so -128 gives -2.
	FT_Vector kerning = {};
	FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &kerning);
	return (float) (kerning.x >> 6);
}

bool TrueTypeRasterizer::hasKerning() const
{
	return FT_HAS_KERNING(face);
}

bool TrueTypeRasterizer::accepts(Library *library, Data *data)
{
	FT_Face probe = nullptr;
	// Face index -1 only checks whether the format is known.
	FT_Error err = FT_New_Memory_Face(library->get(), (const FT_Byte *) data->getData(), (FT_Long) data->getSize(), -1, &probe);
	// Even this probe can return a face object, which has to be closed.
	if (err == 0 && probe != nullptr)
		FT_Done_Face(probe);
	return err == 0;
}

bool TrueTypeRasterizer::getConstant(const char *in, Hinting &out) { return hintingNames.find(in, out); }
bool TrueTypeRasterizer::getConstant(Hinting in, const char *&out) { return hintingNames.find(in, out); }

} // freetype
} // font
} // voze
