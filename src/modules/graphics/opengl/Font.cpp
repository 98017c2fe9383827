#include "modules/graphics/opengl/Font.h"
#include "modules/graphics/opengl/Graphics.h"
#include "modules/graphics/Graphics.h"
#include "modules/font/utf8.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

StringMap<Font::AlignMode, Font::ALIGN_MAX_ENUM>::Entry alignEntries[] = {
	{ "left", Font::ALIGN_LEFT },
	{ "center", Font::ALIGN_CENTER },
	{ "right", Font::ALIGN_RIGHT },
	{ "justify", Font::ALIGN_JUSTIFY },
};
StringMap<Font::AlignMode, Font::ALIGN_MAX_ENUM> alignModes(alignEntries);

bool isWhite(const Color &c)
{
	return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}

Color white()
{
	Color c;
	c.r = c.g = c.b = c.a = 255;
	return c;
}

// Packs an ordered pair into one key; the cast comes before the shift because shifting a 32-bit
// value by 32 is undefined. The pair (65, 86) becomes 0x0000004100000056, and (86, 65) gets a
// different key.
uint64_t pairKey(uint32_t left, uint32_t right)
{
	return ((uint64_t) left << 32) | (uint64_t) right;
}

} // anonymous namespace

Font::Font(font::Rasterizer *r, const Texture::Filter &f)
	: height(r->getHeight()), filter(f), quadIndices(20)
{
	// The main rasterizer must be in place first, since resetKerning and the glyph lookups read
	// the list, and entry 0 is taken to exist everywhere else.
	rasterizers.push_back(r);
	resetKerning();
	// Atlases only ever get level 0, so a filter that needs mipmaps would leave them incomplete.
	filter.mipmap = Texture::FILTER_NONE;

	// Start with room for about thirty glyphs.
	while (true)
	{
		// A glyph is estimated as 0.8 times as wide as it is high. At height 32 that asks for
		// 24576 texels: 128x128 has 16384 and is too small, 256x128 has 32768 and will do.
		if ((height * 0.8) * height * 30 <= (double) textureWidth * textureHeight)
			break;
		TextureSize next = getNextTextureSize();
		if (next.width <= textureWidth && next.height <= textureHeight)
			break;
		textureWidth = next.width;
		textureHeight = next.height;
	}

	// The format of the space glyph decides the type for the whole font, and with it the pixel
	// format of every atlas.
	StrongRef<font::GlyphData> space(r->getGlyphData(32), StrongRef<font::GlyphData>::ACQUIRE);
	type = space->getFormat() == font::GlyphData::FORMAT_LUMINANCE_ALPHA ? FONTTYPE_TRUETYPE : FONTTYPE_IMAGE;

	if (!r->hasGlyph(9))
		useSpacesAsTab = true;

	loadVolatile();

	++Graphics::fontCount;
}

Font::~Font()
{
	// Works without a GL context too, because unloadVolatile then skips the texture deletion.
	unloadVolatile();
	--Graphics::fontCount;
}

namespace
{

// The smaller of the font's own cap and the driver's limit; a driver limit of zero or less is
// ignored.
int atlasLimit()
{
	int limit = Font::MAX_ATLAS_SIZE;
	if (gl.getMaxTextureSize() > 0)
		limit = std::min(limit, gl.getMaxTextureSize());
	return limit;
}

// A square atlas doubles its width, a wider one its height, unless both
// doubled sides would pass the limit.
void growAtlasSize(int &w, int &h, int limit)
{
	// With a limit of 256, 128x128 becomes 256x128, then 256x256, and stays there because 512 is
	// too much for both sides. Callers recognise the end of growth by getting the same size back.
	if (w * 2 > limit && h * 2 > limit)
		return;
	if (w == h)
		w *= 2;
	else
		h *= 2;
}

} // anonymous namespace

Font::TextureSize Font::getNextTextureSize() const
{
	TextureSize size = { textureWidth, textureHeight };
	growAtlasSize(size.width, size.height, atlasLimit());
	return size;
}

// Follows the growth steps from the current size until one changes nothing, without touching a
// texture. addGlyph uses the result to turn down glyphs that could never be placed.
Font::TextureSize Font::getMaxTextureSize() const
{
	int limit = atlasLimit();
	TextureSize size = { textureWidth, textureHeight };
	while (true)
	{
		TextureSize next = size;
		growAtlasSize(next.width, next.height, limit);
		if (next.width == size.width && next.height == size.height)
			return size;
		size = next;
	}
}

// Picks a matching pair of formats for the upload. Unsized internal formats are used on GLES,
// except for gamma-correct images beyond ES2, and ES2 sRGB textures need the same enum for both
// values.
void Font::getTextureFormat(GLenum &internalformat, GLenum &format) const
{
	if (type == FONTTYPE_TRUETYPE)
	{
		format = GL_LUMINANCE_ALPHA;
		internalformat = gl.isGLES() ? GL_LUMINANCE_ALPHA : GL_LUMINANCE8_ALPHA8;
	}
	else if (isGammaCorrect())
	{
		if (gl.isES2Only())
			internalformat = format = GL_SRGB_ALPHA_EXT;
		else
		{
			internalformat = GL_SRGB8_ALPHA8;
			format = GL_RGBA;
		}
	}
	else
	{
		format = GL_RGBA;
		internalformat = gl.isGLES() ? GL_RGBA : GL_RGBA8;
	}
}

void Font::createTexture()
{
	OpenGL::TempDebugGroup debuggroup("Font create texture");

	TextureSize size = { textureWidth, textureHeight };
	TextureSize nextsize = getNextTextureSize();
	bool recreate = false;
	GLuint t = 0;

	if ((nextsize.width > size.width || nextsize.height > size.height) && !textures.empty())
	{
		// Grow the last atlas in place; every glyph goes in again below.
		recreate = true;
		size = nextsize;
		t = textures.back();
	}
	else
		glGenTextures(1, &t);

	// Text already in the batch was laid out in the atlas as it is now.
	gl.flushBatch();
	gl.bindTexture(t);
	gl.setTextureFilter(filter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

	GLenum internalformat = GL_RGBA;
	GLenum format = GL_RGBA;
	getTextureFormat(internalformat, format);
	size_t bpp = type == FONTTYPE_TRUETYPE ? 2 : 4;

	gl.drainErrors();
	{
		std::vector<GLubyte> empty((size_t) size.width * size.height * bpp, 0);
		glTexImage2D(GL_TEXTURE_2D, 0, internalformat, size.width, size.height, 0, format, GL_UNSIGNED_BYTE, empty.data());
	}

	if (glGetError() != GL_NO_ERROR)
	{
		if (!recreate)
			gl.deleteTexture(t);
		throw Exception("Could not create font texture!");
	}

	textureWidth = size.width;
	textureHeight = size.height;
	textureX = textureY = rowHeight = TEXTURE_PADDING;

	if (!recreate)
		textures.push_back(t);

	// A new atlas is only added once the last cannot grow, so all have the
	// current size.
	size_t prevmemsize = textureMemorySize;
	textureMemorySize = textures.size() * (size_t) textureWidth * textureHeight * bpp;
	gl.updateTextureMemorySize(prevmemsize, textureMemorySize);

	if (recreate)
	{
		// Every laid-out text is stale now.
		textureCacheID++;

		std::vector<uint32_t> glyphstoadd;
		glyphstoadd.reserve(glyphs.size());
		for (const auto &g : glyphs)
			glyphstoadd.push_back(g.first);
		clearGlyphs();

		for (uint32_t g : glyphstoadd)
			addGlyph(g);
	}
}

// Expects an empty texture list, as in the constructor or after unloadVolatile; with an atlas
// still listed, createTexture would try to grow it. Glyphs are not reloaded here but come back as
// text asks for them. A failure arrives as an exception, not as a false result.
bool Font::loadVolatile()
{
	createTexture();
	textureCacheID++;
	return true;
}

// latin1Glyphs points into the map's elements, so the two have to be emptied together.
void Font::clearGlyphs()
{
	glyphs.clear();
	std::fill(std::begin(latin1Glyphs), std::end(latin1Glyphs), nullptr);
}

// Must run whenever the rasterizer list changes. The ASCII table exists only if some rasterizer
// has kerning, and NaN marks a pair not looked up yet, since zero is a valid result.
void Font::resetKerning()
{
	kerning.clear();
	asciiKerning.reset();
	for (const StrongRef<font::Rasterizer> &r : rasterizers)
	{
		if (r->hasKerning())
		{
			size_t n = (size_t) ASCII_KERNING_SIDE * ASCII_KERNING_SIDE;
			asciiKerning.reset(new float[n]);
			std::fill(asciiKerning.get(), asciiKerning.get() + n, std::numeric_limits<float>::quiet_NaN());
			break;
		}
	}
}

void Font::unloadVolatile()
{
	clearGlyphs();
	printLayouts.clear();
	printLayoutHashes.clear();
	printBuckets.clear();
	nextPrintLayout = 0;
	if (gl.isInitialized())
	{
		for (GLuint t : textures)
			gl.deleteTexture(t);
	}
	textures.clear();
	gl.updateTextureMemorySize(textureMemorySize, 0);
	textureMemorySize = 0;
}

// The first rasterizer that has the glyph supplies it, so the main font wins over fallbacks and
// earlier fallbacks over later ones. If none has it, the main one is asked anyway and decides what
// stands in.
font::GlyphData *Font::getRasterizerGlyphData(uint32_t glyph)
{
	// Tabs are four spaces wide when the font has no tab of its own.
	if (glyph == 9 && useSpacesAsTab)
	{
		StrongRef<font::GlyphData> space(rasterizers[0]->getGlyphData(32), StrongRef<font::GlyphData>::ACQUIRE);
		font::GlyphMetrics gm;
		gm.advance = space->getAdvance() * SPACES_PER_TAB;
		gm.bearingX = space->getBearingX();
		gm.bearingY = space->getBearingY();
		return new font::GlyphData(glyph, gm, space->getFormat());
	}

	for (const StrongRef<font::Rasterizer> &r : rasterizers)
	{
		if (r->hasGlyph(glyph))
			return r->getGlyphData(glyph);
	}

	return rasterizers[0]->getGlyphData(glyph);
}

const Font::Glyph &Font::addGlyph(uint32_t glyph)
{
	StrongRef<font::GlyphData> gd(getRasterizerGlyphData(glyph), StrongRef<font::GlyphData>::ACQUIRE);

	int w = gd->getWidth();
	int h = gd->getHeight();

	// A glyph that no atlas could hold would make the atlas grow for ever.
	if (w > 0 && h > 0)
	{
		TextureSize maxsize = getMaxTextureSize();
		if (w + TEXTURE_PADDING * 2 > maxsize.width || h + TEXTURE_PADDING * 2 > maxsize.height)
			throw Exception("Glyph %u of %dx%d pixels does not fit the largest font texture (%dx%d).", glyph, w, h,
			                maxsize.width, maxsize.height);
	}

	while (true)
	{
		if (textureX + w >= textureWidth)
		{
			// Next row.
			textureX = TEXTURE_PADDING;
			textureY += rowHeight;
			rowHeight = TEXTURE_PADDING;
		}

		// Out of room (either way): a larger or an additional atlas, then
		// the placement starts over.
		if (textureY + h >= textureHeight || textureX + w >= textureWidth)
		{
			createTexture();
			continue;
		}
		break;
	}

	Glyph g;
	g.texture = 0;
	g.spacing = gd->getAdvance();
	g.advance = (float) g.spacing;
	std::fill(std::begin(g.box), std::end(g.box), 0.0f);
	std::fill(std::begin(g.texwords), std::end(g.texwords), (uint64_t) 0);

	if (w > 0 && h > 0)
	{
		GLenum internalformat = GL_RGBA;
		GLenum format = GL_RGBA;
		getTextureFormat(internalformat, format);

		g.texture = textures.back();
		gl.bindTexture(g.texture);
		glTexSubImage2D(GL_TEXTURE_2D, 0, textureX, textureY, w, h, format, GL_UNSIGNED_BYTE, gd->getData());

		float tw = (float) textureWidth;
		float th = (float) textureHeight;
		float bx = (float) gd->getBearingX();
		float by = (float) gd->getBearingY();
		g.box[0] = bx;
		g.box[1] = -by;
		g.box[2] = w + bx;
		g.box[3] = h - by;

		// Normalised to 0-65535, truncated.
		auto tc = [](float v) { return (uint16_t) (v * 65535.0f); };
		uint16_t s0 = tc(textureX / tw), s1 = tc((textureX + w) / tw);
		uint16_t t0 = tc(textureY / th), t1 = tc((textureY + h) / th);
		const uint16_t st[4][2] = { { s0, t0 }, { s0, t1 }, { s1, t0 }, { s1, t1 } };
		for (int j = 0; j < 4; j++)
		{
			// s, t and four zero colour bytes, in vertex memory order.
			unsigned char word[8] = {};
			memcpy(word, st[j], sizeof(st[j]));
			memcpy(&g.texwords[j], word, sizeof(word));
		}

		textureX += w + TEXTURE_PADDING;
		rowHeight = std::max(rowHeight, h + TEXTURE_PADDING);
	}

	Glyph &stored = glyphs[glyph];
	stored = g;
	if (glyph < LATIN1_GLYPHS)
		latin1Glyphs[glyph] = &stored;
	return stored;
}

// The reference holds only until the glyphs are next cleared, which looking up another new glyph
// can cause.
const Font::Glyph &Font::findGlyphSlow(uint32_t glyph)
{
	auto it = glyphs.find(glyph);
	if (it != glyphs.end())
		return it->second;
	return addGlyph(glyph);
}

// Fills the kerning caches on a miss. A rasterizer's value counts only if it has both glyphs,
// because spacing between two fonts means nothing to either; without such a rasterizer the main
// one's answer stands. An ASCII pair is written straight into asciiKerning, so that table must
// exist.
float Font::getKerningSlow(uint32_t leftglyph, uint32_t rightglyph)
{
	// The OR replaces two comparisons, which is right as long as ASCII_KERNING_SIDE is a power of
	// two.
	bool ascii = (leftglyph | rightglyph) < ASCII_KERNING_SIDE;
	uint64_t key = pairKey(leftglyph, rightglyph);
	if (!ascii)
	{
		auto it = kerning.find(key);
		if (it != kerning.end())
			return it->second;
	}

	float k = rasterizers[0]->getKerning(leftglyph, rightglyph);
	for (const StrongRef<font::Rasterizer> &r : rasterizers)
	{
		if (r->hasGlyph(leftglyph) && r->hasGlyph(rightglyph))
		{
			k = r->getKerning(leftglyph, rightglyph);
			break;
		}
	}

	if (ascii)
		asciiKerning[leftglyph * ASCII_KERNING_SIDE + rightglyph] = k;
	else
		kerning[key] = k;
	return k;
}

void Font::getCodepointsFromString(const std::string &str, Codepoints &codepoints)
{
	font::utf8Decode(str, codepoints);
}

void Font::getCodepointsFromString(const std::vector<ColoredString> &strs, ColoredCodepoints &codepoints)
{
	std::vector<ColoredStringRef> refs;
	refs.reserve(strs.size());
	for (const ColoredString &cstr : strs)
		refs.push_back({ cstr.str.data(), cstr.str.size(), cstr.color });
	getCodepointsFromString(refs.data(), refs.size(), codepoints);
}

void Font::getCodepointsFromString(const ColoredStringRef *strs, size_t count, ColoredCodepoints &codepoints)
{
	for (size_t i = 0; i < count; i++)
	{
		const ColoredStringRef &cstr = strs[i];
		if (cstr.len == 0)
			continue;

		IndexedColor c = { cstr.color, (int) codepoints.cps.size() };
		codepoints.colors.push_back(c);
		font::utf8Decode(cstr.str, cstr.len, codepoints.cps);
	}

	if (codepoints.colors.size() == 1)
	{
		const IndexedColor &c = codepoints.colors[0];
		if (c.index == 0 && isWhite(c.color))
			codepoints.colors.pop_back();
	}
}

namespace
{

size_t countCodepoints(const char *s, size_t len)
{
	size_t n = 0;
	for (size_t i = 0; i < len; i++)
		n += ((unsigned char) s[i] & 0xC0) != 0x80;
	return n;
}

void throwTooLong(size_t n, size_t limit, const char *what)
{
	if (strncmp(what, "print", 5) == 0)
		throw Exception("%s: text of %zu characters is too long to lay out on every call (at most %zu); "
		                "keep it in a Text object instead.", what, n, limit);
	throw Exception("%s: text of %zu characters is too long: more glyphs than one vertex buffer can draw "
	                "(at most %zu).", what, n, (size_t) Font::MAX_LAYOUT_CODEPOINTS);
}

} // anonymous namespace

void Font::checkLayoutSize(const std::vector<ColoredString> &text, size_t limit, const char *what)
{
	size_t n = 0;
	for (const ColoredString &s : text)
	{
		// Bytes bound the code points: only long text needs counting.
		n += s.str.size() > limit ? countCodepoints(s.str.data(), s.str.size()) : s.str.size();
		if (n > limit)
		{
			size_t exact = 0;
			for (const ColoredString &t : text)
				exact += countCodepoints(t.str.data(), t.str.size());
			if (exact > limit)
				throwTooLong(exact, limit, what);
			return;
		}
	}
}

void Font::checkLayoutSize(const ColoredStringRef *text, size_t count, size_t limit, const char *what)
{
	size_t bytes = 0;
	for (size_t i = 0; i < count; i++)
		bytes += text[i].len;
	if (bytes <= limit)
		return;
	size_t n = 0;
	for (size_t i = 0; i < count; i++)
		n += countCodepoints(text[i].str, text[i].len);
	if (n > limit)
		throwTooLong(n, limit, what);
}

// Distance from the top of a line to the baseline, rounded: a TrueType height of 20 gives 16.
// Image glyphs are placed from the top, so theirs is zero.
int Font::heightOffset() const
{
	return type == FONTTYPE_TRUETYPE ? (int) std::floor(height / 1.25f + 0.5f) : 0;
}

std::vector<Font::DrawCommand> Font::generateVertices(const ColoredCodepoints &codepoints, std::vector<GlyphVertex> &vertices,
                                                      float extraSpacing, float offsetX, float offsetY, TextInfo *info)
{
	// Room for exactly the quads the text makes, written in place. Looking
	// the glyphs up first also adds those missing, so the layout rarely
	// meets an atlas that grows.
	size_t quads = countQuads(codepoints);
	size_t vertstart = vertices.size();
	vertices.resize(vertstart + quads * 4);
	std::vector<DrawCommand> commands;
	size_t count = layoutVertices(codepoints, vertices.data() + vertstart, (int) vertstart, commands, extraSpacing,
	                              offsetX, offsetY, info);
	vertices.resize(vertstart + count);
	return commands;
}

size_t Font::countQuads(const ColoredCodepoints &codepoints)
{
	// What layout writes a quad for: a glyph with pixels; newlines are never
	// looked up.
	size_t quads = 0;
	for (uint32_t c : codepoints.cps)
		quads += c != '\n' && findGlyph(c).texture != 0;
	return quads;
}

size_t Font::generateVertices(const ColoredCodepoints &codepoints, GlyphVertex *out, std::vector<DrawCommand> &commands,
                              TextInfo *info)
{
	return layoutVertices(codepoints, out, 0, commands, 0.0f, 0.0f, 0.0f, info);
}

namespace
{

// The colour as the second word of a vertex's second half, to be or-ed with
// a glyph's texture coordinates.
uint64_t colorWord(const Color &c)
{
	unsigned char word[8] = {};
	memcpy(word + 4, &c, sizeof(Color));
	uint64_t w;
	memcpy(&w, word, sizeof(w));
	return w;
}

} // anonymous namespace

// The box moved to the pen holds the top-left and the bottom-right corners
// as (x, y) pairs; the other two swap its y values. The second half of each
// vertex is the glyph's texture word with the colour or-ed in.
inline void Font::writeQuad(GlyphVertex *out, const Glyph &glyph, float dx, float y, uint64_t color)
{
	const float *b = glyph.box;
	const float r[4] = { b[0] + dx, b[1] + y, b[2] + dx, b[3] + y };
	const float q[4] = { r[0], r[3], r[2], r[1] };
	const uint64_t *tw = glyph.texwords;
	const uint64_t words[4] = { tw[0] | color, tw[1] | color, tw[2] | color, tw[3] | color };
	char *o = reinterpret_cast<char *>(out);
	memcpy(o, r, 8);
	memcpy(o + 8, &words[0], 8);
	memcpy(o + 16, q, 8);
	memcpy(o + 24, &words[1], 8);
	memcpy(o + 32, q + 2, 8);
	memcpy(o + 40, &words[2], 8);
	memcpy(o + 48, r + 2, 8);
	memcpy(o + 56, &words[3], 8);
}

template <bool kerned, bool spaced>
__attribute__((noinline)) size_t Font::layoutRun(const uint32_t *cps, size_t i, size_t end, const Glyph *const *glyphs,
                                                 const float *pairs, GLuint texture, float y, uint64_t color,
                                                 LayoutPen &pen)
{
	float dx = pen.dx;
	uint32_t prev = pen.prev;
	GlyphVertex *out = pen.out;

	for (; i < end; i++)
	{
		uint32_t c = cps[i];
		if (c >= LATIN1_GLYPHS || c == '\n' || (spaced && c == ' '))
			break;
		const Glyph *glyph = glyphs[c];
		if (glyph == nullptr)
			break;

		float k = 0.0f;
		if (kerned)
		{
			if ((prev | c) >= ASCII_KERNING_SIDE)
				break;
			k = pairs[prev * ASCII_KERNING_SIDE + c];
			if (k != k) // not looked up yet
				break;
		}

		GLuint t = glyph->texture;
		if (t != 0 && t != texture)
			break;

		dx += k;
		if (t != 0)
		{
			writeQuad(out, *glyph, dx, y, color);
			out += 4;
		}
		dx += glyph->advance;
		prev = c;
	}

	pen.dx = dx;
	pen.prev = prev;
	pen.out = out;
	return i;
}

size_t Font::layoutVertices(const ColoredCodepoints &codepoints, GlyphVertex *first, int firstindex,
                            std::vector<DrawCommand> &commands, float extraSpacing, float offsetX, float offsetY,
                            TextInfo *info)
{
	static_assert(sizeof(GlyphVertex) == 16 && offsetof(GlyphVertex, s) == 8 && offsetof(GlyphVertex, color) == 12,
	              "the vertex layout the quads are written in");

	uint32_t cacheid = textureCacheID;
	const size_t ncps = codepoints.cps.size();
	const uint32_t *cps = codepoints.cps.data();
	const size_t ncolors = codepoints.colors.size();
	const IndexedColor *colors = codepoints.colors.data();
	const size_t firstcommand = commands.size();
	const float heightoffset = (float) heightOffset();
	const float lineadvance = std::floor(getHeight() * getLineHeight() + 0.5f);

restart:
	// Locals, not members: the stores into the vertices below could alias
	// members as far as the compiler knows, which would reload them every
	// character.
	const float *pairs = asciiKerning.get();
	float dx = offsetX;
	float dy = offsetY;
	float y = dy + heightoffset;
	float maxwidth = 0.0f;
	uint32_t prevglyph = 0;
	size_t colorindex = 0;
	uint64_t color = colorWord(white());
	auto run = pairs != nullptr ? (extraSpacing != 0.0f ? &layoutRun<true, true> : &layoutRun<true, false>)
	                            : (extraSpacing != 0.0f ? &layoutRun<false, true> : &layoutRun<false, false>);
	GlyphVertex *out = first;
	GLuint curtexture = 0;
	// A command's vertices are counted when the next one starts.
	auto closeCommand = [&]() {
		if (commands.size() > firstcommand)
			commands.back().vertexcount = firstindex + (int) (out - first) - commands.back().startvertex;
	};

	for (size_t i = 0; i < ncps;)
	{
		// A colour change applies from its code point on; the characters up
		// to the next change are laid out in one colour.
		if (colorindex < ncolors && (size_t) colors[colorindex].index == i)
		{
			color = colorWord(colors[colorindex].color);
			colorindex++;
		}
		size_t end = ncps;
		if (colorindex < ncolors && (size_t) colors[colorindex].index < ncps)
			end = std::max(i + 1, (size_t) colors[colorindex].index);

		while (i < end)
		{
			// Most characters take the flat tables only; the rest come here.
			// Text beyond Latin-1 stays here without trying the run first.
			if (cps[i] < LATIN1_GLYPHS)
			{
				LayoutPen pen = { dx, prevglyph, out };
				i = run(cps, i, end, latin1Glyphs, pairs, curtexture, y, color, pen);
				dx = pen.dx;
				prevglyph = pen.prev;
				out = pen.out;
				if (i == end)
					break;
			}

			uint32_t c = cps[i++];

			if (c == '\n')
			{
				maxwidth = std::max(maxwidth, dx);
				dy += lineadvance;
				y = dy + heightoffset;
				dx = offsetX;
				continue;
			}

			const Glyph *glyph = c < LATIN1_GLYPHS ? latin1Glyphs[c] : nullptr;
			if (glyph == nullptr)
			{
				glyph = &findGlyphSlow(c);
				if (cacheid != textureCacheID)
				{
					// The atlas was rebuilt: what was laid out so far is stale.
					commands.resize(firstcommand);
					cacheid = textureCacheID;
					goto restart;
				}
			}

			if (pairs != nullptr)
			{
				// NaN: a pair not looked up yet, or outside ASCII.
				float k = std::numeric_limits<float>::quiet_NaN();
				if ((prevglyph | c) < ASCII_KERNING_SIDE)
					k = pairs[prevglyph * ASCII_KERNING_SIDE + c];
				if (k != k)
					k = getKerningSlow(prevglyph, c);
				dx += k;
			}

			if (glyph->texture != 0)
			{
				if (glyph->texture != curtexture)
				{
					closeCommand();
					DrawCommand cmd;
					cmd.startvertex = firstindex + (int) (out - first);
					cmd.vertexcount = 0;
					cmd.texture = glyph->texture;
					commands.push_back(cmd);
					curtexture = glyph->texture;
				}

				writeQuad(out, *glyph, dx, y, color);
				out += 4;
			}

			dx += glyph->advance;

			if (c == ' ' && extraSpacing != 0.0f)
				dx = std::floor(dx + extraSpacing);

			prevglyph = c;
		}
	}
	closeCommand();

	if (commands.size() - firstcommand > 1)
	{
		std::sort(commands.begin() + firstcommand, commands.end(), [](const DrawCommand &a, const DrawCommand &b) {
			if (a.texture != b.texture)
				return a.texture < b.texture;
			return a.startvertex < b.startvertex;
		});
	}

	if (info != nullptr)
	{
		info->width = (int) (std::max(maxwidth, dx) - offsetX);
		info->height = (int) dy + (dx > 0.0f ? (int) lineadvance : 0) - (int) offsetY;
	}

	return (size_t) (out - first);
}

// Wraps the text, then lays out each line at an offset given by its alignment, appending to
// vertices. If the atlas was rebuilt at any point, lines done earlier hold old coordinates, so all
// of it is discarded and done again with the glyphs now loaded.
std::vector<Font::DrawCommand> Font::generateVerticesFormatted(const ColoredCodepoints &text, float wrap, AlignMode align,
                                                               std::vector<GlyphVertex> &vertices, TextInfo *info)
{
	wrap = std::max(wrap, 0.0f);
	// Taken before getWrap, which looks up glyphs as well and can itself cause a rebuild.
	uint32_t cacheid = textureCacheID;
	size_t vertstart = vertices.size();

	std::vector<DrawCommand> commands;
	std::vector<ColoredCodepoints> lines;
	std::vector<int> widths;
	getWrap(text, wrap, lines, &widths);

	float y = 0.0f;
	float maxwidth = 0.0f;

	for (size_t i = 0; i < lines.size(); i++)
	{
		const ColoredCodepoints &line = lines[i];
		float width = (float) widths[i];
		float x = 0.0f;
		float extraspacing = 0.0f;
		maxwidth = std::max(width, maxwidth);

		switch (align)
		{
		case ALIGN_RIGHT:
			x = std::floor(wrap - width);
			break;
		case ALIGN_CENTER:
			x = std::floor((wrap - width) * 0.5f);
			break;
		case ALIGN_JUSTIFY:
		{
			int numspaces = (int) std::count(line.cps.begin(), line.cps.end(), (uint32_t) ' ');
			// The free width is shared by the spaces: 30 left over and three spaces add 10 to
			// each. A line without spaces stays as it is.
			if (width < wrap && numspaces >= 1)
				extraspacing = (wrap - width) / numspaces;
			break;
		}
		case ALIGN_LEFT:
		default:
			break;
		}

		// y keeps its fraction and is rounded only for placing, so errors don't add up: with a
		// step of 17.5, lines start at 0, 17 and 35.
		std::vector<DrawCommand> newcommands = generateVertices(line, vertices, extraspacing, x, std::floor(y));

		if (!newcommands.empty())
		{
			auto first = newcommands.begin();
			if (!commands.empty())
			{
				DrawCommand &prev = commands.back();
				// If the previous command ends at vertex 40 and this one starts there on the same
				// atlas, they become one draw call. The range has to be compared because sorting
				// may have put another command last.
				if (prev.texture == first->texture && prev.startvertex + prev.vertexcount == first->startvertex)
				{
					prev.vertexcount += first->vertexcount;
					++first;
				}
			}
			commands.insert(commands.end(), first, newcommands.end());
		}

		y += getHeight() * getLineHeight();
	}

	if (info != nullptr)
	{
		info->width = (int) maxwidth;
		info->height = (int) y;
	}

	if (cacheid != textureCacheID)
	{
		vertices.resize(vertstart);
		return generateVerticesFormatted(text, wrap, align, vertices, info);
	}

	return commands;
}

// Breaks lines greedily, at the last space if the line has one and otherwise in the middle of a
// word. Trailing spaces stay in a line's text but not in its width. Colour indices in the output
// count from the start of their own line, and lines and linewidths are appended to in step.
void Font::getWrap(const ColoredCodepoints &codepoints, float wraplimit, std::vector<ColoredCodepoints> &lines,
                   std::vector<int> *linewidths)
{
	float width = 0.0f;
	float widthbeforelastspace = 0.0f;
	float widthoftrailingspace = 0.0f;
	uint32_t prevglyph = 0;
	int lastspaceindex = -1;

	Color curcolor;
	curcolor.r = curcolor.g = curcolor.b = curcolor.a = 255;
	bool addcurcolor = false;
	int curcolori = -1;
	int endcolori = (int) codepoints.colors.size() - 1;

	ColoredCodepoints wline;

	auto emit = [&](float w) {
		lines.push_back(wline);
		if (linewidths != nullptr)
			linewidths->push_back((int) w);
		wline.cps.clear();
		wline.colors.clear();
		width = widthbeforelastspace = widthoftrailingspace = 0.0f;
		prevglyph = 0;
		lastspaceindex = -1;
		// The next line starts in the colour in effect.
		addcurcolor = curcolori >= 0;
	};

	int i = 0;
	while (i < (int) codepoints.cps.size())
	{
		uint32_t c = codepoints.cps[i];

		// Colour changes apply even to characters that are skipped.
		if (curcolori + 1 <= endcolori && codepoints.colors[curcolori + 1].index == i)
		{
			curcolor = codepoints.colors[curcolori + 1].color;
			curcolori++;
			addcurcolor = true;
		}

		if (c == '\n')
		{
			// An empty line is kept, so "a\n\nb" gives three lines, but a newline at the very end
			// opens no further one.
			emit(width - widthoftrailingspace);
			i++;
			continue;
		}

		const Glyph &g = findGlyph(c);
		float charwidth = g.spacing + getKerning(prevglyph, c);
		float newwidth = width + charwidth;

		// Spaces may run past the limit, so a break never leaves one to begin the next line.
		if (c != ' ' && newwidth > wraplimit)
		{
			if (wline.cps.empty())
			{
				// Wider than the limit on its own: dropped.
				i++;
				continue;
			}

			// With a limit of 50 and every character 10 wide, "abc defg" overflows at "e". The "d"
			// is taken back, "abc " goes out with width 30, and reading resumes at index 4, the
			// "d".
			if (lastspaceindex != -1)
			{
				// Back to the last space; the word goes on the next line.
				while (!wline.cps.empty() && wline.cps.back() != ' ')
					wline.cps.pop_back();
				while (!wline.colors.empty() && wline.colors.back().index >= (int) wline.cps.size())
					wline.colors.pop_back();

				// Steps back to the colour in effect at the space, so that changes inside the
				// moved word are met again when it is read a second time.
				for (int ci = curcolori; ci >= 0; ci--)
				{
					if (codepoints.colors[ci].index <= lastspaceindex)
					{
						curcolor = codepoints.colors[ci].color;
						curcolori = ci;
						break;
					}
				}

				width = widthbeforelastspace;
				i = lastspaceindex + 1;
			}

			// i is not advanced, so the character is tried again on an empty line, where it either
			// fits or is dropped; the loop cannot stall.
			emit(width);
			continue;
		}

		// Taken at the first space of a group only, which keeps the whole group out of the width.
		if (prevglyph != ' ' && c == ' ')
			widthbeforelastspace = width;

		width = newwidth;
		prevglyph = c;

		if (addcurcolor)
		{
			// The colour is added just before a character that is really kept, so dropped
			// characters and newlines leave no run without text.
			wline.colors.push_back({ curcolor, (int) wline.cps.size() });
			addcurcolor = false;
		}

		wline.cps.push_back(c);

		if (c == ' ')
		{
			// An index into the whole text, not into the line, because reading resumes from it.
			lastspaceindex = i;
			widthoftrailingspace += charwidth;
		}
		else
			widthoftrailingspace = 0.0f;

		i++;
	}

	if (!wline.cps.empty())
		emit(width - widthoftrailingspace);
}

// The plain-text form: colours are dropped and each line is encoded back to UTF-8, trailing spaces
// included.
void Font::getWrap(const std::vector<ColoredString> &text, float wraplimit, std::vector<std::string> &lines,
                   std::vector<int> *linewidths)
{
	ColoredCodepoints cps;
	getCodepointsFromString(text, cps);

	std::vector<ColoredCodepoints> codepointlines;
	getWrap(cps, wraplimit, codepointlines, linewidths);

	for (const ColoredCodepoints &line : codepointlines)
	{
		std::string s;
		for (uint32_t c : line.cps)
			s += font::utf8Encode(c);
		lines.push_back(s);
	}
}

void Font::drawVertices(const std::vector<DrawCommand> &commands, bool bufferBound)
{
	int totalverts = 0;
	for (const DrawCommand &cmd : commands)
		totalverts = std::max(cmd.startvertex + cmd.vertexcount, totalverts);

	if ((size_t) totalverts / 4 > quadIndices.getSize())
		quadIndices = QuadIndices((size_t) totalverts / 4);

	gl.prepareDraw();

	GLenum indextype = quadIndices.getType((size_t) totalverts / 4);
	size_t elemsize = quadIndices.getElementSize();

	// From a GL buffer or client-side arrays, the vertices are drawn with the
	// indices of the shared buffer, which are held by GL alone.
	(void) bufferBound;
	GLBuffer::Bind bind(*quadIndices.getBuffer());
	for (const DrawCommand &cmd : commands)
	{
		size_t offset = (size_t) (cmd.startvertex / 4) * 6 * elemsize;
		gl.bindTexture(cmd.texture);
		gl.drawElements(GL_TRIANGLES, (cmd.vertexcount / 4) * 6, indextype, quadIndices.getPointer(offset));
	}
}

void Font::printBatched(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices,
                        const Vertex *floats)
{
	const OpenGL::Affine m = gl.getAffine(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
	// What GL makes of normalised 16-bit texture coordinates.
	const float tscale = 1.0f / 65535.0f;

	// Plain text has white glyphs: with a constant colour that fits in
	// bytes it goes narrow, carrying that colour; coloured text only when
	// the constant colour is white.
	bool narrow = gl.coloredGoesNarrow();
	uint32_t colorword = 0xFFFFFFFFu;
	if (!narrow && gl.whiteGoesNarrow())
	{
		narrow = true;
		for (const DrawCommand &cmd : commands)
		{
			const GlyphVertex *g = vertices + cmd.startvertex;
			for (int i = 0; narrow && i < cmd.vertexcount; i++)
			{
				uint32_t w;
				memcpy(&w, &g[i].color, 4);
				narrow = w == 0xFFFFFFFFu;
			}
		}
		memcpy(&colorword, gl.getConstantColorBytes(), 4);
	}
	narrow = gl.useNarrow(narrow, commands.front().texture, OpenGL::BATCH_TRIANGLES);
	bool recolor = narrow && colorword != 0xFFFFFFFFu;

	for (const DrawCommand &cmd : commands)
	{
		size_t nquads = (size_t) cmd.vertexcount / 4;
		if (nquads == 0)
			continue;
		uint16_t *idx;
		uint16_t base;
		const GlyphVertex *g = vertices + cmd.startvertex;
		size_t nv = nquads * 4;
		if (narrow)
		{
			Vertex *o = gl.batchAddNarrow(cmd.texture, OpenGL::BATCH_TRIANGLES, nv, nquads * 6, idx, base);
			if (m.b == 0.0f && m.c == 0.0f && m.a == 1.0f && m.d == 1.0f)
			{
				// A plain move, the usual print: a quad at a time, the
				// indices with it.
				const float tx = m.tx, ty = m.ty;
				if (floats != nullptr)
				{
					// Kept text: a move and a copy per vertex.
					const Vertex *__restrict src = floats + cmd.startvertex;
					Vertex *__restrict dst = o;
					uint16_t *__restrict ix = idx;
					OpenGL::QuadIndexRun run(base);
					for (size_t q = 0; q < nquads; q++)
					{
						for (int k = 0; k < 4; k++)
						{
							dst[k].x = src[k].x + tx;
							dst[k].y = src[k].y + ty;
							if (recolor)
							{
								memcpy(&dst[k].s, &src[k].s, 8);
								memcpy(&dst[k].r, &colorword, 4);
							}
							else
								memcpy(&dst[k].s, &src[k].s, 12);
						}
						run.write(ix);
						src += 4;
						dst += 4;
						ix += 6;
					}
					continue;
				}
				const GlyphVertex *__restrict src = g;
				Vertex *__restrict dst = o;
				uint16_t *__restrict ix = idx;
				for (size_t q = 0; q < nquads; q++)
				{
					for (int k = 0; k < 4; k++)
					{
						const GlyphVertex &gv = src[k];
						Vertex &ov = dst[k];
						ov.x = gv.x + tx;
						ov.y = gv.y + ty;
						ov.s = (float) gv.s * tscale;
						ov.t = (float) gv.t * tscale;
						uint32_t c;
						memcpy(&c, &gv.color, 4);
						c = recolor ? colorword : c;
						memcpy(&ov.r, &c, 4);
					}
					OpenGL::quadIndices(ix, (uint16_t) (base + q * 4));
					src += 4;
					dst += 4;
					ix += 6;
				}
				continue;
			}
			else
			{
				for (size_t i = 0; i < nv; i++)
				{
					m.apply(g[i].x, g[i].y, o[i].x, o[i].y);
					o[i].s = (float) g[i].s * tscale;
					o[i].t = (float) g[i].t * tscale;
					memcpy(&o[i].r, recolor ? (const void *) &colorword : (const void *) &g[i].color, 4);
				}
			}
		}
		else
		{
			const float *cc = gl.getConstantColor();
			OpenGL::BatchVertex *o = gl.batchAddWide(cmd.texture, OpenGL::BATCH_TRIANGLES, nv, nquads * 6, idx, base);
			for (size_t i = 0; i < nv; i++)
			{
				m.apply(g[i].x, g[i].y, o[i].x, o[i].y);
				o[i].s = (float) g[i].s * tscale;
				o[i].t = (float) g[i].t * tscale;
				memcpy(&o[i].r, &g[i].color, 4);
				memcpy(o[i].cc, cc, 4 * sizeof(float));
			}
		}
		for (size_t q = 0; q < nquads; q++)
			OpenGL::quadIndices(idx + q * 6, (uint16_t) (base + q * 4));
	}
	gl.batchDone();
}

void Font::printv(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices, size_t count)
{
	if (count == 0 || commands.empty())
		return;

	OpenGL::TempDebugGroup debuggroup("Font print");

	if (gl.canBatch(count))
	{
		printBatched(t, commands, vertices);
		return;
	}
	printUnbatched(t, commands, vertices);
}

void Font::printKept(const float t[9], PrintLayout &p)
{
	if (p.vertexCount == 0 || p.commands.empty())
		return;

	OpenGL::TempDebugGroup debuggroup("Font print");

	if (!gl.canBatch(p.vertexCount))
	{
		printUnbatched(t, p.commands, p.vertices.data());
		return;
	}
	if (!p.floatsReady)
	{
		// What GL makes of normalised 16-bit texture coordinates, as the
		// batch writes them for text laid out for one print.
		const float tscale = 1.0f / 65535.0f;
		p.floats.resize(p.vertexCount);
		for (size_t i = 0; i < p.vertexCount; i++)
		{
			const GlyphVertex &g = p.vertices[i];
			Vertex &v = p.floats[i];
			v.x = g.x;
			v.y = g.y;
			v.s = (float) g.s * tscale;
			v.t = (float) g.t * tscale;
			memcpy(&v.r, &g.color, 4);
		}
		p.floatsReady = true;
	}
	printBatched(t, p.commands, p.vertices.data(), p.floats.data());
}

void Font::printUnbatched(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices)
{
	gl.endBatch();

	OpenGL::TempTransform transform(gl, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);

	const GlyphVertex *v = vertices;
	glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, sizeof(GlyphVertex), &v[0].x);
	glVertexAttribPointer(OpenGL::ATTRIB_TEXCOORD, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(GlyphVertex), &v[0].s);
	glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GlyphVertex), &v[0].color.r);

	gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_TEXCOORD | OpenGL::ATTRIBFLAG_COLOR);

	drawVertices(commands, false);
}

namespace
{

uint64_t load64(const char *p)
{
	uint64_t w;
	memcpy(&w, p, sizeof(w));
	return w;
}

uint64_t mixKey(uint64_t h, uint64_t w)
{
	h ^= w;
	h *= 0x9E3779B97F4A7C15ull;
	return h ^ (h >> 29);
}

} // anonymous namespace

size_t Font::hashText(const ColoredStringRef *text, size_t count)
{
	// Only picks the candidates that are then compared in full, so it need
	// not read every byte: the length, the colour and the first, middle and
	// last eight bytes tell apart the texts games print (counters, labels).
	// Texts alike in all of those cost extra comparisons, never a wrong
	// layout.
	uint64_t h = count;
	for (size_t i = 0; i < count; i++)
	{
		const char *str = text[i].str;
		size_t len = text[i].len;
		uint32_t color;
		memcpy(&color, &text[i].color, sizeof(color));
		h = mixKey(h, ((uint64_t) len << 32) | color);
		if (len >= 8)
		{
			h = mixKey(h, load64(str));
			h = mixKey(h, load64(str + len / 2 - 4));
			h = mixKey(h, load64(str + len - 8));
		}
		else
		{
			unsigned char bytes[8] = {};
			memcpy(bytes, str, len);
			h = mixKey(h, load64(reinterpret_cast<const char *>(bytes)));
		}
	}
	return (size_t) h;
}

Font::PrintLayout *Font::findPrintLayout(const ColoredStringRef *text, size_t count, size_t hash)
{
	if (printBuckets.empty())
		return nullptr;
	const size_t *hashes = printLayoutHashes.data();
	for (uint32_t i : printBuckets[hash % PRINT_BUCKETS])
	{
		if (hashes[i] != hash)
			continue;
		PrintLayout &p = printLayouts[i];
		if (!p.valid || p.textureCacheID != textureCacheID || p.lineHeight != lineHeight || p.text.size() != count)
			continue;
		bool same = true;
		for (size_t j = 0; same && j < count; j++)
		{
			const ColoredString &a = p.text[j];
			const ColoredStringRef &b = text[j];
			same = a.str.size() == b.len && memcmp(a.str.data(), b.str, b.len) == 0 && a.color.r == b.color.r
			       && a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a;
		}
		if (same)
			return &p;
	}
	return nullptr;
}

Font::PrintLayout &Font::nextPrintLayoutEntry(size_t hash)
{
	if (printBuckets.empty())
		printBuckets.resize(PRINT_BUCKETS);
	size_t i = printLayouts.size();
	if (i < PRINT_LAYOUTS)
	{
		printLayouts.emplace_back();
		printLayoutHashes.push_back(hash);
	}
	else
	{
		i = nextPrintLayout;
		nextPrintLayout = (nextPrintLayout + 1) % PRINT_LAYOUTS;
		std::vector<uint32_t> &old = printBuckets[printLayoutHashes[i] % PRINT_BUCKETS];
		old.erase(std::find(old.begin(), old.end(), (uint32_t) i));
		printLayoutHashes[i] = hash;
	}
	printBuckets[hash % PRINT_BUCKETS].push_back((uint32_t) i);
	PrintLayout &p = printLayouts[i];
	p.valid = false;
	p.floatsReady = false;
	return p;
}

void Font::print(const std::vector<ColoredString> &text, float x, float y, float angle, float sx, float sy, float ox,
                 float oy, float kx, float ky)
{
	scratchRefs.clear();
	for (const ColoredString &s : text)
		scratchRefs.push_back({ s.str.data(), s.str.size(), s.color });
	const float t[9] = { x, y, angle, sx, sy, ox, oy, kx, ky };
	print(scratchRefs.data(), scratchRefs.size(), t);
}

void Font::print(const ColoredStringRef *text, size_t count, const float t[9])
{
	checkLayoutSize(text, count, MAX_PRINT_CODEPOINTS, "print");
	size_t hash = hashText(text, count);
	if (PrintLayout *p = findPrintLayout(text, count, hash))
	{
		printKept(t, *p);
		return;
	}

	ColoredCodepoints &codepoints = scratchCodepoints;
	codepoints.cps.clear();
	codepoints.colors.clear();
	getCodepointsFromString(text, count, codepoints);

	size_t bytes = 0;
	for (size_t i = 0; i < count; i++)
		bytes += text[i].len;
	PrintLayout *kept = bytes <= MAX_PRINT_LAYOUT_BYTES ? &nextPrintLayoutEntry(hash) : nullptr;

	// The buffers only grow, so they are not cleared for every call.
	std::vector<GlyphVertex> &vertices = kept != nullptr ? kept->vertices : scratchVertices;
	std::vector<DrawCommand> &commands = kept != nullptr ? kept->commands : scratchCommands;
	if (vertices.size() < codepoints.cps.size() * 4)
		vertices.resize(codepoints.cps.size() * 4);
	commands.clear();
	size_t vertexcount = layoutVertices(codepoints, vertices.data(), 0, commands);

	if (kept != nullptr)
	{
		// The atlas state after the layout, which may have grown it.
		kept->text.resize(count);
		for (size_t i = 0; i < count; i++)
		{
			kept->text[i].str.assign(text[i].str, text[i].len);
			kept->text[i].color = text[i].color;
		}
		kept->textureCacheID = textureCacheID;
		kept->lineHeight = lineHeight;
		kept->vertexCount = vertexcount;
		kept->valid = true;
	}

	printv(t, commands, vertices.data(), vertexcount);
	releaseLargePrintScratch();
}

void Font::releaseLargePrintScratch()
{
	if (scratchVertices.capacity() > PRINT_SCRATCH_KEPT)
		std::vector<GlyphVertex>().swap(scratchVertices);
	if (scratchCodepoints.cps.capacity() > PRINT_SCRATCH_KEPT)
		Codepoints().swap(scratchCodepoints.cps);
}

void Font::printf(const std::vector<ColoredString> &text, float x, float y, float wrap, AlignMode align, float angle,
                  float sx, float sy, float ox, float oy, float kx, float ky)
{
	checkLayoutSize(text, MAX_PRINT_CODEPOINTS, "printf");
	ColoredCodepoints &codepoints = scratchCodepoints;
	codepoints.cps.clear();
	codepoints.colors.clear();
	getCodepointsFromString(text, codepoints);

	std::vector<GlyphVertex> vertices;
	std::vector<DrawCommand> commands = generateVerticesFormatted(codepoints, wrap, align, vertices);

	const float t[9] = { x, y, angle, sx, sy, ox, oy, kx, ky };
	printv(t, commands, vertices.data(), vertices.size());
	releaseLargePrintScratch();
}

int Font::getWidth(const std::string &str)
{
	if (str.empty())
		return 0;

	int maxwidth = 0;
	size_t start = 0;
	// Including the end position lets a final newline yield one last empty line; start then passes
	// the size and the loop ends.
	while (start <= str.size())
	{
		size_t end = str.find('\n', start);
		if (end == std::string::npos)
			end = str.size();

		Codepoints cps;
		getCodepointsFromString(str.substr(start, end - start), cps);

		int width = 0;
		uint32_t prevglyph = 0;
		for (uint32_t c : cps)
		{
			const Glyph &g = findGlyph(c);
			// Cut to a whole number after every character: 10 plus a spacing of 7 and kerning of
			// -0.5 gives 16. The result can thus fall slightly below the width found by layout.
			width = (int) (width + g.spacing + getKerning(prevglyph, c));
			prevglyph = c;
		}
		maxwidth = std::max(maxwidth, width);
		start = end + 1;
	}

	return maxwidth;
}

int Font::getWidth(uint32_t glyph)
{
	return findGlyph(glyph).spacing;
}

void Font::setFilter(const Texture::Filter &f)
{
	// Checked before anything is stored, so a refused filter leaves the font as it was. Atlases
	// made later take the stored filter in createTexture.
	if (!Texture::validateFilter(f, false))
		throw Exception("Invalid texture filter.");

	filter = f;

	for (GLuint t : textures)
	{
		gl.bindTexture(t);
		gl.setTextureFilter(filter);
	}
}

int Font::getAscent() const
{
	return rasterizers[0]->getAscent();
}

int Font::getDescent() const
{
	return rasterizers[0]->getDescent();
}

float Font::getBaseline() const
{
	return (float) heightOffset();
}

bool Font::hasGlyph(uint32_t glyph) const
{
	for (const StrongRef<font::Rasterizer> &r : rasterizers)
	{
		if (r->hasGlyph(glyph))
			return true;
	}
	return false;
}

// Stops at the first codepoint that neither the main font nor a fallback has; an empty text gives
// true.
bool Font::hasGlyphs(const std::string &text) const
{
	Codepoints cps;
	getCodepointsFromString(text, cps);
	for (uint32_t c : cps)
	{
		if (!hasGlyph(c))
			return false;
	}
	return true;
}

void Font::setFallbacks(const std::vector<Font *> &fallbacks)
{
	// All fallbacks are checked before the first change, so an exception leaves the font intact.
	// Types must agree because all glyphs share atlases of one pixel format.
	for (const Font *f : fallbacks)
	{
		if (f->type != type)
			throw Exception("Font fallbacks must be of the same font type.");
	}

	// Keeps the main rasterizer and drops earlier fallbacks. Only the main rasterizer of each
	// given font is taken, not its own fallbacks, and the reference held here keeps it alive
	// without that font.
	rasterizers.resize(1);
	for (const Font *f : fallbacks)
		rasterizers.push_back(f->rasterizers[0]);

	// Glyphs and pairs looked up so far may come from another font now.
	resetKerning();
	unloadVolatile();
	loadVolatile();
}

bool Font::getConstant(const char *in, AlignMode &out) { return alignModes.find(in, out); }
bool Font::getConstant(AlignMode in, const char *&out) { return alignModes.find(in, out); }

} // opengl
} // graphics
} // voze
