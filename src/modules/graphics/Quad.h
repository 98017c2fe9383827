#pragma once

#include "common/Object.h"
#include "modules/graphics/Vertex.h"

#include <cstddef>

namespace voze
{
namespace graphics
{

// A sub-rectangle of a texture of a given size, with the four corner
// vertices that draw it.
class Quad : public Object
{
public:
	struct Viewport
	{
		double x, y, w, h;
	};

	Quad(const Viewport &v, double sw, double sh);
	~Quad() override;

	void refresh(const Viewport &v, double sw, double sh);
	void setViewport(const Viewport &v);
	Viewport getViewport() const { return viewport; }

	double getTextureWidth() const { return sw; }
	double getTextureHeight() const { return sh; }

	const Vertex *getVertices() const { return vertices; }

	// Games make and drop thousands of Quads a frame: their memory comes
	// from a free list kept per thread instead of the general allocator.
	static void *operator new(size_t size);
	static void operator delete(void *p, size_t size) noexcept;

private:
	Vertex vertices[4];
	Viewport viewport;
	double sw;
	double sh;
};

} // graphics
} // voze
