/*
 * Text versions of the per-code-point queries, built on the virtuals each font type supplies, plus
 * a default of no kerning.
 */
#include "modules/font/Rasterizer.h"
#include "modules/font/utf8.h"

namespace voze
{
namespace font
{

GlyphData *Rasterizer::getGlyphData(const std::string &text) const
{
	uint32_t codepoint = 0;
	// Empty text asks for code point 0.
	if (!text.empty())
	{
		const char *it = text.data();
		codepoint = utf8Next(it, text.data() + text.size());
	}
	return getGlyphData(codepoint);
}

// Empty text gives true. Decoding stops at the first missing glyph, so malformed bytes after it
// raise nothing.
bool Rasterizer::hasGlyphs(const std::string &text) const
{
	const char *it = text.data();
	const char *end = it + text.size();
	while (it < end)
	{
		if (!hasGlyph(utf8Next(it, end)))
			return false;
	}
	return true;
}

float Rasterizer::getKerning(uint32_t, uint32_t) const
{
	return 0.0f;
}

} // font
} // voze
