#include "modules/graphics/opengl/Text.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstring>

namespace voze
{
namespace graphics
{
namespace opengl
{

Text::Text(Font *font, const std::vector<Font::ColoredString> &text)
	: font(font), textureCacheID(font->getTextureCacheID()), quadIndices(1)
{
	set(text);
}

Text::~Text()
{
}

void Text::uploadVertices(const std::vector<Font::GlyphVertex> &vertices, size_t vertoffset)
{
	size_t offset = vertoffset * sizeof(Font::GlyphVertex);
	size_t datasize = vertices.size() * sizeof(Font::GlyphVertex);

	if (datasize == 0)
		return;

	// A buffer is made with room to grow when entries are added to it; one
	// made for a whole text at once (set) is of its size, and one far larger
	// than the text set into it is made again smaller.
	if (layingOutOnlyEntry && offset == 0 && datasize >= LARGE_BUFFER_BYTES && gl.isInitialized())
	{
		// Held once, by GL, from the start: the old buffer goes first.
		vertexBuffer.reset();
		vertexBuffer.reset(new GLBuffer(datasize, vertices.data(), GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, 0, false));
		return;
	}

	size_t needed = offset + datasize;
	bool tooLarge = offset == 0 && vertexBuffer && vertexBuffer->getSize() / 4 > needed;
	if (!vertexBuffer || needed > vertexBuffer->getSize() || tooLarge)
	{
		size_t oldsize = vertexBuffer && offset > 0 ? vertexBuffer->getSize() : 0;
		size_t newsize = offset == 0 && !vertexBuffer ? needed
		                                              : std::max((size_t) (needed * 1.5), (size_t) (oldsize * 1.5));

		std::unique_ptr<GLBuffer> newbuffer(new GLBuffer(newsize, nullptr, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW));
		if (vertexBuffer && oldsize > 0)
		{
			memcpy(newbuffer->map(), vertexBuffer->map(), oldsize);
			vertexBuffer->unmap();
		}
		vertexBuffer.reset();
		vertexBuffer = std::move(newbuffer);
	}

	// Goes to GL at the next unmap (when drawn).
	char *bufferdata = (char *) vertexBuffer->map();
	memcpy(bufferdata + offset, vertices.data(), datasize);
}

void Text::addTextData(const TextData &t)
{
	Font::ColoredCodepoints codepoints;
	Font::getCodepointsFromString(t.strings, codepoints);
	addTextData(t, codepoints);
}

bool Text::layOutIntoGL(const Font::ColoredCodepoints &codepoints, std::vector<Font::DrawCommand> &commands,
                        Font::TextInfo &info, size_t &vertexcount)
{
	if (!gl.isInitialized())
		return false;
	size_t quads = font->countQuads(codepoints);
	size_t bytes = quads * 4 * sizeof(Font::GlyphVertex);
	if (bytes < LARGE_BUFFER_BYTES)
		return false;

	// The old buffer goes first, and the new one is written by the layout
	// where GL keeps it.
	vertexBuffer.reset();
	std::unique_ptr<GLBuffer> buffer(new GLBuffer(bytes, nullptr, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, 0, false));
	Font::GlyphVertex *out = (Font::GlyphVertex *) buffer->mapStore();
	if (out == nullptr)
		return false;
	try
	{
		vertexcount = font->generateVertices(codepoints, out, commands, &info);
	}
	catch (...)
	{
		buffer->unmapStore();
		// The entries kept are laid out again at the next draw.
		textureCacheID = font->getTextureCacheID() - 1;
		throw;
	}
	if (!buffer->unmapStore())
		return false;
	vertexBuffer = std::move(buffer);
	return true;
}

void Text::addTextData(TextData t, const Font::ColoredCodepoints &codepoints)
{
	std::vector<Font::GlyphVertex> vertices;
	std::vector<Font::DrawCommand> newcommands;
	Font::TextInfo info;

	size_t vertexcount = 0;
	if (layingOutOnlyEntry && t.align == Font::ALIGN_MAX_ENUM && !t.useMatrix && !t.appendVertices
	    && layOutIntoGL(codepoints, newcommands, info, vertexcount))
	{
		// A large text alone, written to GL by its layout: held once, with
		// no copy of its vertices on the way.
		textData.clear();
		drawCommands = std::move(newcommands);
		vertOffset = vertexcount;
		t.textInfo = info;
		textData.push_back(std::move(t));
		return;
	}
	newcommands.clear();

	if (t.align == Font::ALIGN_MAX_ENUM)
		newcommands = font->generateVertices(codepoints, vertices, 0.0f, 0.0f, 0.0f, &info);
	else
		newcommands = font->generateVerticesFormatted(codepoints, t.wrap, t.align, vertices, &info);

	if (t.useMatrix)
	{
		const float *e = t.matrix.getElements();
		for (Font::GlyphVertex &v : vertices)
		{
			float x = e[0] * v.x + e[3] * v.y + e[6];
			float y = e[1] * v.x + e[4] * v.y + e[7];
			v.x = x;
			v.y = y;
		}
	}

	size_t voffset = vertOffset;
	if (!t.appendVertices)
	{
		voffset = 0;
		vertOffset = 0;
		drawCommands.clear();
		textData.clear();
	}
	else if (voffset > 0 && vertexBuffer && !vertexBuffer->hasClientCopy())
	{
		// The entries before this one are only in GL (a large text that was
		// drawn): all are laid out again, into a new buffer, by the caller's
		// regenerateVertices.
		vertexBuffer.reset();
		drawCommands.clear();
		vertOffset = 0;
		textureCacheID = font->getTextureCacheID() - 1;
		textData.push_back(std::move(t));
		return;
	}

	uploadVertices(vertices, voffset);

	if (!newcommands.empty())
	{
		for (Font::DrawCommand &cmd : newcommands)
			cmd.startvertex += (int) voffset;

		auto first = newcommands.begin();
		if (!drawCommands.empty())
		{
			Font::DrawCommand &prev = drawCommands.back();
			if (prev.texture == first->texture && prev.startvertex + prev.vertexcount == first->startvertex)
			{
				prev.vertexcount += first->vertexcount;
				++first;
			}
		}
		drawCommands.insert(drawCommands.end(), first, newcommands.end());
	}

	vertOffset = voffset + vertices.size();

	t.textInfo = info;
	textData.push_back(std::move(t));
}

void Text::regenerateVertices()
{
	// Laying the entries out may grow the atlas again; repeat until a pass
	// saw the same atlas from start to end.
	while (font->getTextureCacheID() != textureCacheID)
	{
		textureCacheID = font->getTextureCacheID();
		std::vector<TextData> entries = std::move(textData);
		textData.clear();
		drawCommands.clear();
		vertOffset = 0;
		try
		{
			layingOutOnlyEntry = entries.size() == 1;
			for (const TextData &t : entries)
				addTextData(t);
			layingOutOnlyEntry = false;
		}
		catch (...)
		{
			layingOutOnlyEntry = false;
			// Every entry stays, not only those laid out before the
			// failure, and the layout is tried again at the next draw.
			textData = std::move(entries);
			drawCommands.clear();
			vertOffset = 0;
			textureCacheID = font->getTextureCacheID() - 1;
			throw;
		}
	}
}

void Text::set(const std::vector<Font::ColoredString> &text)
{
	set(text, -1.0f, Font::ALIGN_MAX_ENUM);
}

void Text::set(const std::vector<Font::ColoredString> &text, float wrap, Font::AlignMode align)
{
	bool empty = true;
	for (const Font::ColoredString &s : text)
		empty = empty && s.str.empty();
	if (empty)
	{
		clear();
		return;
	}

	Font::checkLayoutSize(text, Font::MAX_LAYOUT_CODEPOINTS, "Text:set");
	TextData t;
	// Decoded here, so bad UTF-8 is refused before anything changes.
	Font::ColoredCodepoints codepoints;
	Font::getCodepointsFromString(text, codepoints);
	t.strings = text;
	t.wrap = wrap;
	t.align = align;
	t.useMatrix = false;
	t.appendVertices = false;
	layingOutOnlyEntry = true;
	try
	{
		addTextData(std::move(t), codepoints);
	}
	catch (...)
	{
		layingOutOnlyEntry = false;
		throw;
	}
	layingOutOnlyEntry = false;
	regenerateVertices();
	// Uploaded now: a large text is never held twice, drawn or not.
	releaseLargeClientCopy();
}

int Text::add(const std::vector<Font::ColoredString> &text, float x, float y, float angle, float sx, float sy, float ox,
              float oy, float kx, float ky)
{
	return addf(text, -1.0f, Font::ALIGN_MAX_ENUM, x, y, angle, sx, sy, ox, oy, kx, ky);
}

int Text::addf(const std::vector<Font::ColoredString> &text, float wrap, Font::AlignMode align, float x, float y,
               float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	Font::checkLayoutSize(text, Font::MAX_LAYOUT_CODEPOINTS - std::min(vertOffset / 4, Font::MAX_LAYOUT_CODEPOINTS), "Text:add");
	TextData t;
	Font::ColoredCodepoints codepoints;
	Font::getCodepointsFromString(text, codepoints);
	t.strings = text;
	t.wrap = wrap;
	t.align = align;
	t.useMatrix = true;
	t.appendVertices = true;
	t.matrix = Matrix3(x, y, angle, sx, sy, ox, oy, kx, ky);
	addTextData(std::move(t), codepoints);
	regenerateVertices();
	return (int) textData.size() - 1;
}

void Text::clear()
{
	textData.clear();
	drawCommands.clear();
	// With no entries nothing is stale, so the current id is taken and the next draw has nothing
	// to replay.
	textureCacheID = font->getTextureCacheID();
	vertOffset = 0;
}

void Text::setFont(Font *f)
{
	StrongRef<Font> old(font);
	font.set(f);
	// Lay everything out again with the new font.
	textureCacheID = font->getTextureCacheID() - 1;
	try
	{
		regenerateVertices();
	}
	catch (...)
	{
		// A font that cannot lay the text out (a glyph too large for any
		// atlas) is not taken: the text keeps the one it had.
		font.set(old.get());
		textureCacheID = font->getTextureCacheID() - 1;
		throw;
	}
}

const Font::TextInfo *Text::getInfo(int index) const
{
	// With no entries the index becomes -1, fails the range check below and gives null, which
	// getWidth and getHeight turn into 0.
	if (index < 0)
		index = (int) textData.size() - 1;
	if (index < 0 || index >= (int) textData.size())
		return nullptr;
	return &textData[index].textInfo;
}

int Text::getWidth(int index) const
{
	const Font::TextInfo *info = getInfo(index);
	return info != nullptr ? info->width : 0;
}

int Text::getHeight(int index) const
{
	const Font::TextInfo *info = getInfo(index);
	return info != nullptr ? info->height : 0;
}

// The font's atlas changed since the layout (positions are stale), or the
// last layout failed.
bool Text::relayoutToDraw()
{
	regenerateVertices();
	return vertexBuffer && !drawCommands.empty();
}

void Text::releaseLargeClientCopy()
{
	// Smaller texts keep theirs, so that adding to them stays cheap (an
	// entry added after the copy is gone lays every entry out again).
	if (vertexBuffer && vertexBuffer->getSize() >= LARGE_BUFFER_BYTES)
	{
		vertexBuffer->unmap();
		vertexBuffer->releaseClientCopy();
	}
}

void Text::pointAttributes(size_t firstvertex)
{
	size_t stride = sizeof(Font::GlyphVertex);
	size_t base = firstvertex * stride;
	glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, stride, vertexBuffer->getPointer(base));
	glVertexAttribPointer(OpenGL::ATTRIB_TEXCOORD, 2, GL_UNSIGNED_SHORT, GL_TRUE, stride, vertexBuffer->getPointer(base + 8));
	glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, vertexBuffer->getPointer(base + 12));
}

void Text::drawBuffer()
{
	gl.endBatch();
	OpenGL::TempDebugGroup debuggroup("Text object draw");

	size_t runquads = 1;
	for (const Font::DrawCommand &cmd : drawCommands)
		runquads = std::max(runquads, std::min((size_t) cmd.vertexcount / 4, DRAW_RUN_QUADS));
	if (runquads > quadIndices.getSize())
		quadIndices = QuadIndices(runquads);

	// Uploads what changed since the last draw (binding the buffer for it),
	// then binds it for the attribute pointers: a buffer that is still
	// mapped would not bind.
	vertexBuffer->unmap();
	releaseLargeClientCopy();
	GLBuffer::Bind vertices(*vertexBuffer);
	GLBuffer::Bind indices(*quadIndices.getBuffer());

	gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_TEXCOORD | OpenGL::ATTRIBFLAG_COLOR);
	gl.prepareDraw();

	GLenum indextype = quadIndices.getType(runquads);
	for (const Font::DrawCommand &cmd : drawCommands)
	{
		gl.bindTexture(cmd.texture);
		size_t quads = (size_t) cmd.vertexcount / 4;
		for (size_t done = 0; done < quads; done += DRAW_RUN_QUADS)
		{
			size_t n = std::min(DRAW_RUN_QUADS, quads - done);
			pointAttributes((size_t) cmd.startvertex + done * 4);
			gl.drawElements(GL_TRIANGLES, (GLsizei) quadIndices.getIndexCount(n), indextype, quadIndices.getPointer(0));
		}
	}
}

void Text::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	if (!prepareToDraw())
		return;
	OpenGL::TempTransform transform(gl, x, y, angle, sx, sy, ox, oy, kx, ky);
	drawBuffer();
}

void Text::drawAt(float x, float y)
{
	if (!prepareToDraw())
		return;
	OpenGL::TempTransform transform(gl);
	gl.editTransform().translate(x, y);
	drawBuffer();
}

} // opengl
} // graphics
} // voze
