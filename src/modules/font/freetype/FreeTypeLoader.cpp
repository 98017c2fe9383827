// FreeType is loaded when the first TrueType font is made (the default font
// waits for the first print), not when the program starts: with the PNG and
// Brotli libraries it needs for colour glyphs and WOFF2 it is four libraries
// that a game's start-up would otherwise load and bind before its first
// frame. These definitions stand for the functions the rasterizer calls; each
// looks its counterpart up in the library on first use. Without the library
// no TrueType font can be made ("FT_Init_FreeType failed").

#include "common/LazyLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{

VOZE_LAZY_LIBRARY(freetype, "libfreetype.so.6", "TrueType fonts (FreeType)")

#define VOZE_FREETYPE_REAL(name) VOZE_LAZY_REAL(freetype(), name)

} // anonymous namespace

extern "C" {

FT_Error FT_Init_FreeType(FT_Library *library)
{
	VOZE_FREETYPE_REAL(FT_Init_FreeType);
	if (real != nullptr)
		return real(library);
	*library = nullptr;
	return FT_Err_Cannot_Open_Resource;
}

FT_Error FT_Done_FreeType(FT_Library library)
{
	VOZE_FREETYPE_REAL(FT_Done_FreeType);
	return real != nullptr ? real(library) : FT_Err_Invalid_Library_Handle;
}

FT_Error FT_New_Memory_Face(FT_Library library, const FT_Byte *base, FT_Long size, FT_Long index, FT_Face *face)
{
	VOZE_FREETYPE_REAL(FT_New_Memory_Face);
	if (real != nullptr)
		return real(library, base, size, index, face);
	*face = nullptr;
	return FT_Err_Invalid_Library_Handle;
}

FT_Error FT_Done_Face(FT_Face face)
{
	VOZE_FREETYPE_REAL(FT_Done_Face);
	return real != nullptr ? real(face) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt width, FT_UInt height)
{
	VOZE_FREETYPE_REAL(FT_Set_Pixel_Sizes);
	return real != nullptr ? real(face, width, height) : FT_Err_Invalid_Face_Handle;
}

FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong code)
{
	VOZE_FREETYPE_REAL(FT_Get_Char_Index);
	return real != nullptr ? real(face, code) : 0;
}

FT_Error FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags)
{
	VOZE_FREETYPE_REAL(FT_Load_Glyph);
	return real != nullptr ? real(face, index, flags) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode mode)
{
	VOZE_FREETYPE_REAL(FT_Render_Glyph);
	return real != nullptr ? real(slot, mode) : FT_Err_Invalid_Slot_Handle;
}

FT_Error FT_Get_Kerning(FT_Face face, FT_UInt left, FT_UInt right, FT_UInt mode, FT_Vector *kerning)
{
	VOZE_FREETYPE_REAL(FT_Get_Kerning);
	if (real != nullptr)
		return real(face, left, right, mode, kerning);
	kerning->x = kerning->y = 0;
	return FT_Err_Invalid_Face_Handle;
}

} // extern "C"
