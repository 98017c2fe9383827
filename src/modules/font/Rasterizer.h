#pragma once

#include "common/Object.h"
#include "modules/font/GlyphData.h"

#include <cstdint>
#include <string>

namespace voze
{
namespace font
{

// Font-wide sizes in pixels.
struct FontMetrics
{
	int advance = 0;
	int ascent = 0;
	int descent = 0;
	int height = 0;
};

// Turns a font into one GlyphData per code point, on request.
class Rasterizer : public Object
{
public:
	~Rasterizer() override {}

	virtual int getHeight() const { return metrics.height; }
	virtual int getAdvance() const { return metrics.advance; }
	virtual int getAscent() const { return metrics.ascent; }
	virtual int getDescent() const { return metrics.descent; }
	virtual int getLineHeight() const = 0;

	// The caller owns the one reference of the result.
	virtual GlyphData *getGlyphData(uint32_t glyph) const = 0;
	// The glyph of the string's first code point.
	GlyphData *getGlyphData(const std::string &text) const;

	virtual int getGlyphCount() const = 0;
	virtual bool hasGlyph(uint32_t glyph) const = 0;
	// Whether every code point of the text is present.
	bool hasGlyphs(const std::string &text) const;

	virtual float getKerning(uint32_t left, uint32_t right) const;
	// False when getKerning is 0 for every pair, so callers can skip it.
	virtual bool hasKerning() const { return false; }

protected:
	FontMetrics metrics;
};

} // font
} // voze
