#pragma once

#include "common/Object.h"
#include "common/StringMap.h"
#include "modules/font/Rasterizer.h"
#include "modules/graphics/Color.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/GLBuffer.h"
#include "modules/graphics/opengl/OpenGL.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Text drawn from the glyphs of one or more rasterizers. Glyphs are
// rasterised on first use and packed into atlas textures; text is laid out
// into quads grouped by atlas into draw commands.
class Font : public Object, public Volatile
{
public:
	typedef std::vector<uint32_t> Codepoints;

	enum AlignMode
	{
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_JUSTIFY,
		ALIGN_MAX_ENUM
	};

	// The layout of every text vertex: 16 bytes.
	struct GlyphVertex
	{
		float x, y;
		uint16_t s, t;
		Color color;
	};

	struct ColoredString
	{
		std::string str;
		Color color;
	};

	// A coloured string borrowed from the caller for the length of a call.
	struct ColoredStringRef
	{
		const char *str;
		size_t len;
		Color color;
	};

	struct IndexedColor
	{
		Color color;
		int index;
	};

	struct ColoredCodepoints
	{
		Codepoints cps;
		std::vector<IndexedColor> colors;
	};

	struct TextInfo
	{
		int width = 0;
		int height = 0;
	};

	struct DrawCommand
	{
		GLuint texture;
		int startvertex;
		int vertexcount;
	};

	Font(font::Rasterizer *r, const Texture::Filter &filter);
	~Font() override;

	// Coloured strings to code points with colour changes (UTF-8 errors
	// raise). A lone white change at 0 is dropped.
	static void getCodepointsFromString(const std::vector<ColoredString> &strs, ColoredCodepoints &codepoints);
	static void getCodepointsFromString(const ColoredStringRef *strs, size_t count, ColoredCodepoints &codepoints);
	static void getCodepointsFromString(const std::string &str, Codepoints &codepoints);

	void print(const std::vector<ColoredString> &text, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky);
	// t: x, y, angle, sx, sy, ox, oy, kx, ky.
	void print(const ColoredStringRef *text, size_t count, const float t[9]);
	void printf(const std::vector<ColoredString> &text, float x, float y, float wrap, AlignMode align, float angle, float sx, float sy, float ox, float oy, float kx, float ky);

	// Appends the quads of the text to vertices, starting at (offsetX,
	// offsetY); the commands index vertices from its start.
	std::vector<DrawCommand> generateVertices(const ColoredCodepoints &codepoints, std::vector<GlyphVertex> &vertices,
	                                          float extraSpacing = 0.0f, float offsetX = 0.0f, float offsetY = 0.0f,
	                                          TextInfo *info = nullptr);
	// The quads the text makes (spaces and newlines make none), looking its
	// glyphs up (adding those missing).
	size_t countQuads(const ColoredCodepoints &codepoints);
	// generateVertices into out, which has room for countQuads(codepoints)
	// quads; returns the vertices written.
	size_t generateVertices(const ColoredCodepoints &codepoints, GlyphVertex *out, std::vector<DrawCommand> &commands,
	                        TextInfo *info = nullptr);
	std::vector<DrawCommand> generateVerticesFormatted(const ColoredCodepoints &text, float wrap, AlignMode align,
	                                                   std::vector<GlyphVertex> &vertices, TextInfo *info = nullptr);

	void getWrap(const ColoredCodepoints &codepoints, float wraplimit, std::vector<ColoredCodepoints> &lines,
	             std::vector<int> *linewidths = nullptr);
	void getWrap(const std::vector<ColoredString> &text, float wraplimit, std::vector<std::string> &lines,
	             std::vector<int> *linewidths = nullptr);

	// Draws the commands' quads from the vertex attributes already set up;
	// bufferBound tells whether they point into a GL buffer.
	void drawVertices(const std::vector<DrawCommand> &commands, bool bufferBound);
	// t: x, y, angle, sx, sy, ox, oy, kx, ky.
	void printv(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices, size_t count);
	void printUnbatched(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices);
	// floats, when given, are the same vertices with their texture
	// coordinates already converted (a kept layout's), so a print only moves
	// them.
	void printBatched(const float t[9], const std::vector<DrawCommand> &commands, const GlyphVertex *vertices,
	                  const Vertex *floats = nullptr);

	// Changes whenever laid-out glyph positions become invalid.
	uint32_t getTextureCacheID() const { return textureCacheID; }

	int getWidth(const std::string &str);
	int getWidth(uint32_t glyph);
	float getHeight() const { return (float) height; }
	void setLineHeight(float h) { lineHeight = h; }
	float getLineHeight() const { return lineHeight; }
	void setFilter(const Texture::Filter &f);
	const Texture::Filter &getFilter() const { return filter; }
	int getAscent() const;
	int getDescent() const;
	float getBaseline() const;
	bool hasGlyph(uint32_t glyph) const;
	bool hasGlyphs(const std::string &text) const;
	void setFallbacks(const std::vector<Font *> &fallbacks);

	// The atlas textures (the last receives new glyphs) and their size.
	const std::vector<GLuint> &getAtlases() const { return textures; }
	int getAtlasWidth() const { return textureWidth; }
	int getAtlasHeight() const { return textureHeight; }

	bool loadVolatile() override;
	void unloadVolatile() override;

	static bool getConstant(const char *in, AlignMode &out);
	static bool getConstant(AlignMode in, const char *&out);

	// Text longer than this many code points is refused, before anything is
	// allocated for it: for a Text, more glyphs than one index buffer can
	// draw; for print and printf, which lay the text out again on every call,
	// more than a frame can sensibly show (about 100 MB of layout).
	static constexpr size_t MAX_LAYOUT_CODEPOINTS = QuadIndices::MAX_QUADS;
	static constexpr size_t MAX_PRINT_CODEPOINTS = 1 << 20;
	// Counts the code points without decoding (a byte that does not continue
	// a UTF-8 sequence starts one) and throws when there are more than limit.
	static void checkLayoutSize(const std::vector<ColoredString> &text, size_t limit, const char *what);
	static void checkLayoutSize(const ColoredStringRef *text, size_t count, size_t limit, const char *what);

	static const int TEXTURE_PADDING = 1;
	static const int SPACES_PER_TAB = 4;
	static const int MAX_ATLAS_SIZE = 4096;

private:
	enum FontType
	{
		FONTTYPE_TRUETYPE,
		FONTTYPE_IMAGE
	};

	// A cached glyph, kept in the form layout writes quads from: the quad's
	// corners relative to the pen (left, right) and the line (top, bottom),
	// and per vertex (top-left, bottom-left, top-right, bottom-right) the
	// second half of its GlyphVertex, texture coordinates with the colour
	// bytes zero, to be or-ed with the colour. A glyph without pixels has
	// texture 0 and no quad.
	struct Glyph
	{
		float box[4]; // left, top, right, bottom
		uint64_t texwords[4];
		GLuint texture;
		int spacing;
		float advance; // spacing as a float, added to the pen per character
	};

	struct TextureSize
	{
		int width;
		int height;
	};

	TextureSize getNextTextureSize() const;
	TextureSize getMaxTextureSize() const;
	void getTextureFormat(GLenum &internalformat, GLenum &format) const;
	void createTexture();
	font::GlyphData *getRasterizerGlyphData(uint32_t glyph);
	const Glyph &addGlyph(uint32_t glyph);
	const Glyph &findGlyphSlow(uint32_t glyph);
	// The quads of the text written from first on (room for four vertices
	// per code point), commands appended with indices from firstindex on;
	// returns the number of vertices written.
	size_t layoutVertices(const ColoredCodepoints &codepoints, GlyphVertex *first, int firstindex,
	                      std::vector<DrawCommand> &commands, float extraSpacing = 0.0f, float offsetX = 0.0f,
	                      float offsetY = 0.0f, TextInfo *info = nullptr);
	float getKerningSlow(uint32_t leftglyph, uint32_t rightglyph);

	// Where layout stands: the pen's x, the previous code point and the
	// next vertex to write.
	struct LayoutPen
	{
		float dx;
		uint32_t prev;
		GlyphVertex *out;
	};
	// The glyph's four vertices at pen x dx and line y, in colour (a word
	// made to be or-ed into the glyph's texture words).
	static void writeQuad(GlyphVertex *out, const Glyph &glyph, float dx, float y, uint64_t color);
	// Lays out cps[i] on while each character takes only flat-table work (a
	// cached Latin-1 glyph, a known ASCII kerning pair, no quad or one in
	// texture, not a newline, not a space when spaced); returns the index of
	// the first character it left for the general path. A leaf, so the
	// loop keeps its state in registers.
	template <bool kerned, bool spaced>
	static size_t layoutRun(const uint32_t *cps, size_t i, size_t end, const Glyph *const *glyphs, const float *pairs,
	                        GLuint texture, float y, uint64_t color, LayoutPen &pen);
	void clearGlyphs();
	void resetKerning();
	int heightOffset() const;

	// Laying out text looks up every character and every pair: Latin-1
	// glyphs and ASCII pairs come from flat tables, the rest from maps.
	const Glyph &findGlyph(uint32_t glyph)
	{
		if (glyph < LATIN1_GLYPHS && latin1Glyphs[glyph] != nullptr)
			return *latin1Glyphs[glyph];
		return findGlyphSlow(glyph);
	}

	float getKerning(uint32_t leftglyph, uint32_t rightglyph)
	{
		if (!asciiKerning)
			return 0.0f;
		if ((leftglyph | rightglyph) < ASCII_KERNING_SIDE)
		{
			float k = asciiKerning[leftglyph * ASCII_KERNING_SIDE + rightglyph];
			if (k == k) // NaN: not looked up yet
				return k;
		}
		return getKerningSlow(leftglyph, rightglyph);
	}

	static const uint32_t LATIN1_GLYPHS = 256;
	static const uint32_t ASCII_KERNING_SIDE = 128;

	std::vector<StrongRef<font::Rasterizer>> rasterizers;
	FontType type;
	int height;
	float lineHeight = 1.0f;

	std::vector<GLuint> textures;
	int textureWidth = 128;
	int textureHeight = 128;
	int textureX = TEXTURE_PADDING;
	int textureY = TEXTURE_PADDING;
	int rowHeight = TEXTURE_PADDING;

	// Map nodes stay put, so the flat table can point into the map.
	std::unordered_map<uint32_t, Glyph> glyphs;
	const Glyph *latin1Glyphs[LATIN1_GLYPHS] = {};
	std::unordered_map<uint64_t, float> kerning;
	// Null when no rasterizer has kerning: every pair is 0 then.
	std::unique_ptr<float[]> asciiKerning;

	// Reused by print so drawing text allocates nothing once warm.
	ColoredCodepoints scratchCodepoints;
	std::vector<GlyphVertex> scratchVertices;
	std::vector<DrawCommand> scratchCommands;
	std::vector<ColoredStringRef> scratchRefs;
	// Beyond this many vertices or code points (a very large print) the
	// scratch gives its memory back after the call.
	static const size_t PRINT_SCRATCH_KEPT = 1 << 16;
	void releaseLargePrintScratch();

	// The layouts of recently printed short texts: games print the same
	// labels every frame. Valid for one atlas state and line height. A text
	// that is not kept yet is laid out straight into the entry it will
	// occupy, whose buffers are reused and never shrink.
	struct PrintLayout
	{
		bool valid = false; // false while being laid out
		std::vector<ColoredString> text;
		uint32_t textureCacheID = 0;
		float lineHeight = 0.0f;
		std::vector<GlyphVertex> vertices; // the first vertexCount are the layout
		size_t vertexCount = 0;
		std::vector<DrawCommand> commands;
		// The layout as batch vertices (texture coordinates as the floats GL
		// makes of them), made the first time the kept layout is batched.
		std::vector<Vertex> floats;
		bool floatsReady = false;
	};
	static size_t hashText(const ColoredStringRef *text, size_t count);
	PrintLayout *findPrintLayout(const ColoredStringRef *text, size_t count, size_t hash);
	void printKept(const float t[9], PrintLayout &p);
	// The entry a new layout goes into, invalid until filled; the oldest
	// once all are in use.
	PrintLayout &nextPrintLayoutEntry(size_t hash);
	std::vector<PrintLayout> printLayouts;
	// printLayouts[i]'s text hash, and the entries by hash bucket: a lookup
	// compares the hashes of one bucket only, so hundreds of kept texts (a
	// screen of distinct labels every frame) cost no more than a few.
	std::vector<size_t> printLayoutHashes;
	std::vector<std::vector<uint32_t>> printBuckets;
	size_t nextPrintLayout = 0;
	static const size_t PRINT_LAYOUTS = 512;
	static const size_t PRINT_BUCKETS = 256;
	static const size_t MAX_PRINT_LAYOUT_BYTES = 256;

	Texture::Filter filter;
	bool useSpacesAsTab = false;
	QuadIndices quadIndices;
	uint32_t textureCacheID = 0;
	size_t textureMemorySize = 0;
};

} // opengl
} // graphics
} // voze
