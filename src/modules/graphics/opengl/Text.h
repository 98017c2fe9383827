#pragma once

#include "modules/graphics/Drawable.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/opengl/Font.h"
#include "modules/graphics/opengl/GLBuffer.h"

#include <memory>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Laid-out text kept in a GPU buffer for repeated drawing. Entries are laid
// out again when their font's atlas changes.
class Text : public Drawable
{
public:
	Text(Font *font, const std::vector<Font::ColoredString> &text = {});
	~Text() override;

	void set(const std::vector<Font::ColoredString> &text);
	void set(const std::vector<Font::ColoredString> &text, float wrap, Font::AlignMode align);
	// The index of the new entry, from 0.
	int add(const std::vector<Font::ColoredString> &text, float x, float y, float angle, float sx, float sy, float ox,
	        float oy, float kx, float ky);
	int addf(const std::vector<Font::ColoredString> &text, float wrap, Font::AlignMode align, float x, float y,
	         float angle, float sx, float sy, float ox, float oy, float kx, float ky);
	void clear();

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;
	// draw(x, y, 0, 1, 1, 0, 0, 0, 0), the common call, without the checks
	// for the other parameters.
	void drawAt(float x, float y);

	void setFont(Font *f);
	Font *getFont() const { return font.get(); }

	// Of entry index (from 0), or of the last entry for -1; 0 when missing.
	int getWidth(int index = -1) const;
	int getHeight(int index = -1) const;

private:
	struct TextData
	{
		// The text as given (UTF-8 and its colours), decoded again for each
		// layout: a byte per character of plain text held instead of four.
		std::vector<Font::ColoredString> strings;
		float wrap;
		Font::AlignMode align; // ALIGN_MAX_ENUM: not formatted
		Font::TextInfo textInfo;
		bool useMatrix;
		bool appendVertices;
		Matrix3 matrix;
	};

	const Font::TextInfo *getInfo(int index) const;
	void uploadVertices(const std::vector<Font::GlyphVertex> &vertices, size_t vertoffset);
	// A large unformatted text without a transform, laid out straight into
	// a mapped GL buffer that becomes the text's; false (nothing laid out)
	// where that cannot be done.
	bool layOutIntoGL(const Font::ColoredCodepoints &codepoints, std::vector<Font::DrawCommand> &commands,
	                  Font::TextInfo &info, size_t &vertexcount);
	void addTextData(const TextData &t);
	// Lays out an entry whose text is already decoded, and keeps it.
	void addTextData(TextData t, const Font::ColoredCodepoints &codepoints);
	void regenerateVertices();
	// False when there is nothing to draw; lays the text out again first
	// when the font's atlas changed since (or the last layout failed).
	// Inline: on almost every draw it is a few comparisons.
	bool prepareToDraw()
	{
		if (font->getTextureCacheID() != textureCacheID)
			return relayoutToDraw();
		return vertexBuffer && !drawCommands.empty();
	}
	bool relayoutToDraw();
	// Once drawn, the vertices of a large text are held by GL alone (they
	// can always be laid out again from the strings): about 64 bytes per
	// glyph instead of twice that.
	static constexpr size_t LARGE_BUFFER_BYTES = 16 << 20;
	void releaseLargeClientCopy();
	// The buffer under the current transform.
	void drawBuffer();
	// Quads drawn per call at most: the attributes point at each run's
	// first vertex, so the shared 16-bit indices of that many quads draw a
	// text of any length, instead of 24 bytes of indices per glyph for the
	// longest text ever drawn.
	static constexpr size_t DRAW_RUN_QUADS = 16383;
	void pointAttributes(size_t firstvertex);

	StrongRef<Font> font;
	std::unique_ptr<GLBuffer> vertexBuffer;
	std::vector<Font::DrawCommand> drawCommands;
	std::vector<TextData> textData;
	size_t vertOffset = 0;
	uint32_t textureCacheID;
	// Set while the entry laid out is the text's only one: a large one then
	// goes to GL without passing through a client copy.
	bool layingOutOnlyEntry = false;
	QuadIndices quadIndices;
};

} // opengl
} // graphics
} // voze
