// First rasterisation of 1,000 glyphs (code points 32 to 1031, default font
// at 16 px, normal hinting). Each iteration, on both sides, opens a new face
// on the same in-memory font data and sets its size, so that every glyph is a
// first rasterisation, then for each code point looks up the glyph index,
// FT_Load_Glyph (FT_LOAD_DEFAULT) and FT_Render_Glyph (FT_RENDER_MODE_NORMAL).
// - viaModule: a TrueTypeRasterizer and getGlyphData per code point, which on
//   top of those calls reads the glyph's metrics and copies its bitmap into a
//   new luminance-alpha GlyphData (the module's own work, counted against it).
// - bareFreeType: the FreeType calls alone, leaving the bitmap in the slot.
// Neither side places glyphs in an atlas or uploads a texture.
// Goal: the module within 1.2x of bare.

#include "modules/font/Font.h"

#include "../common/ratio_main.h"

#include <ft2build.h>
#include FT_FREETYPE_H


namespace
{

using namespace voze;

const uint32_t FIRST = 32;
const uint32_t COUNT = 1000;
const int SIZE = 16;

void viaModule(benchmark::State &state)
{
	font::freetype::Font module;
	for (auto _ : state)
	{
		// A new rasterizer each time: every glyph is a first rasterisation.
		StrongRef<font::Rasterizer> r(module.newTrueTypeRasterizer(SIZE, font::freetype::TrueTypeRasterizer::HINTING_NORMAL),
		                              StrongRef<font::Rasterizer>::ACQUIRE);
		for (uint32_t c = FIRST; c < FIRST + COUNT; c++)
		{
			font::GlyphData *g = r->getGlyphData(c);
			benchmark::DoNotOptimize(g->getData());
			g->release();
		}
	}
	state.SetItemsProcessed((int64_t) state.iterations() * COUNT);
}

void bareFreeType(benchmark::State &state)
{
	font::DefaultFontData data;
	FT_Library library;
	FT_Init_FreeType(&library);
	for (auto _ : state)
	{
		FT_Face face;
		FT_New_Memory_Face(library, (const FT_Byte *) data.getData(), (FT_Long) data.getSize(), 0, &face);
		FT_Set_Pixel_Sizes(face, SIZE, SIZE);
		for (uint32_t c = FIRST; c < FIRST + COUNT; c++)
		{
			FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
			FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
			benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
		}
		FT_Done_Face(face);
	}
	FT_Done_FreeType(library);
	state.SetItemsProcessed((int64_t) state.iterations() * COUNT);
}

BENCHMARK(viaModule)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFreeType)->Unit(benchmark::kMillisecond);

} // anonymous namespace

int main(int argc, char **argv)
{
	voze::bench::MedianReporter reporter;
	int status = voze::bench::runWithReporter(argc, argv, reporter);
	reporter.cost("first rasterisation of 1,000 glyphs, module time / bare FreeType", "viaModule", "bareFreeType",
	              "at most 1.2x");
	return status;
}
