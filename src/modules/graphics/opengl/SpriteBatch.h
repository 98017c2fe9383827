#pragma once

#include "modules/graphics/Drawable.h"
#include "modules/graphics/Color.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/Quad.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Vertex.h"
#include "modules/graphics/opengl/GLBuffer.h"
#include "modules/graphics/opengl/Mesh.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Up to a fixed number of textured quads of one texture, transformed on the
// CPU when added and drawn with one indexed draw call.
class SpriteBatch : public Drawable
{
public:
	SpriteBatch(Texture *texture, int size, Mesh::Usage usage);
	~SpriteBatch() override;

	// The bytes of one sprite's vertices.
	static const size_t SPRITE_BYTES = sizeof(Vertex) * 4;

	// index -1 appends. The index written, or -1 when nothing was. Inline:
	// the FFI path of Lua's add calls it once per sprite.
	int add(float x, float y, float a, float sx, float sy, float ox, float oy, float kx, float ky, int index = -1);
	int addq(Quad *quad, float x, float y, float a, float sx, float sy, float ox, float oy, float kx, float ky, int index = -1);

	void clear();
	void flush();

	void setTexture(Texture *newtexture);
	Texture *getTexture() const { return texture.get(); }

	// Sprites keep the colour they were written with.
	void setColor(const Color &color);
	void setColor();
	const Color *getColor() const { return color.get(); }

	int getCount() const { return next; }
	void setBufferSize(int newsize);
	int getBufferSize() const { return size; }

	void attachAttribute(const std::string &name, Mesh *mesh);

	// Draw only sprites min to max (0-based, clamped to the sprites in use
	// when drawn); without arguments, all of them again.
	void setDrawRange(int min, int max);
	void setDrawRange();
	bool getDrawRange(int &min, int &max) const;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

private:
	struct AttachedAttribute
	{
		StrongRef<Mesh> mesh;
		int index;
	};

	// append: index is next, which the caller then moves on.
	void addv(const Vertex *v, const Matrix3 &m, int index, bool append);
	// A sprite's corners copied into place (and the write noted), then
	// moved by the caller, then given the batch's colour.
	Vertex *beginSprite(const Vertex *v, int index, bool append);
	void endSprite(Vertex *sprite);
	// Hands the bytes written since the last upload to the buffer, before
	// it is unmapped.
	void commitWrites();
	void forgetWrites();

	StrongRef<Texture> texture;
	int size;
	int next = 0;
	int rangeMin = -1;
	int rangeMax = -1;

	std::unique_ptr<Color> color;
	// Whether any sprite in use was written with a colour: the colour
	// attribute stays on while one is, whatever the batch colour is now.
	bool anyColored = false;

	std::unique_ptr<GLBuffer> arrayBuffer;
	// The buffer's client copy, which sprites are written into, and what
	// of it was written while the buffer is mapped, kept here per sprite and
	// handed over once per upload: the sprites from appendedFrom up to next,
	// and the bytes setBegin to setEnd (none when begin is past end). Every
	// sprite from the smallest index appended at up to next was appended
	// since (next only grows by appends); sprites past next are not drawn.
	char *clientVertices = nullptr;
	int appendedFrom = INT_MAX;
	size_t setBegin = SIZE_MAX;
	size_t setEnd = 0;
	std::unique_ptr<QuadIndices> quadIndices;

	std::unordered_map<std::string, AttachedAttribute> attachedAttributes;
};

inline int SpriteBatch::add(float x, float y, float a, float sx, float sy, float ox, float oy, float kx, float ky,
                             int index)
{
	bool append = index == -1;
	if (append)
	{
		if (next >= size)
			return -1;
		index = next;
	}
	else if (index < -1 || index >= size)
		return -1;

	Vertex *sprite = beginSprite(texture->getVertices(), index, append);
	if (a == 0.0f && sx == 1.0f && sy == 1.0f && ox == 0.0f && oy == 0.0f && kx == 0.0f && ky == 0.0f)
	{
		// A sprite placed by its position only, the usual one: what the
		// matrix gives for it (1 * x + 0 * y + tx), without building one.
		for (int i = 0; i < 4; i++)
		{
			sprite[i].x += x;
			sprite[i].y += y;
		}
	}
	else
		Matrix3(x, y, a, sx, sy, ox, oy, kx, ky).transform(sprite, sprite, 4);
	endSprite(sprite);
	return append ? next++ : index;
}

inline void SpriteBatch::addv(const Vertex *v, const Matrix3 &m, int index, bool append)
{
	Vertex *sprite = beginSprite(v, index, append);
	m.transform(sprite, sprite, 4);
	endSprite(sprite);
}

inline Vertex *SpriteBatch::beginSprite(const Vertex *v, int index, bool append)
{
	// Written in place in the client copy (callers keep index below size);
	// the upload happens once, at the next draw or flush. A buffer that is
	// not mapped (after an upload, or after the context was lost and its
	// copy uploaded whole) starts anew.
	if (!arrayBuffer->isMapped())
	{
		arrayBuffer->map();
		forgetWrites();
	}

	size_t offset = (size_t) index * SPRITE_BYTES;
	Vertex *sprite = reinterpret_cast<Vertex *>(clientVertices + offset);
	memcpy(sprite, v, SPRITE_BYTES);
	if (append)
		appendedFrom = std::min(appendedFrom, index);
	else
	{
		setBegin = std::min(setBegin, offset);
		setEnd = std::max(setEnd, offset + SPRITE_BYTES);
	}
	return sprite;
}

inline void SpriteBatch::endSprite(Vertex *sprite)
{
	if (color)
	{
		for (int i = 0; i < 4; i++)
		{
			sprite[i].r = color->r;
			sprite[i].g = color->g;
			sprite[i].b = color->b;
			sprite[i].a = color->a;
		}
		anyColored = true;
	}
}

} // opengl
} // graphics
} // voze
