#pragma once

#include "modules/graphics/Drawable.h"
#include "modules/graphics/Color.h"
#include "modules/graphics/Quad.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Vertex.h"
#include "modules/graphics/opengl/GLBuffer.h"
#include "modules/graphics/opengl/Mesh.h"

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

	// index -1 appends. The index written, or -1 when nothing was.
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

	void addv(const Vertex *v, const Matrix3 &m, int index);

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
	std::unique_ptr<QuadIndices> quadIndices;

	std::unordered_map<std::string, AttachedAttribute> attachedAttributes;
};

} // opengl
} // graphics
} // voze
