/*
 * Computes the four corner vertices of a texture sub-rectangle: positions start at 0,0 and span
 * the viewport's size, while texture coordinates are the viewport's edges divided by the texture
 * size.
 */
#include "modules/graphics/Quad.h"

namespace voze
{
namespace graphics
{

Quad::Quad(const Viewport &v, double sw_, double sh_) : sw(sw_), sh(sh_)
{
	for (Vertex &vert : vertices)
		vert.r = vert.g = vert.b = vert.a = 255;
	refresh(v, sw, sh);
}

Quad::~Quad()
{
}

void Quad::refresh(const Viewport &v, double sw_, double sh_)
{
	viewport = v;
	sw = sw_;
	sh = sh_;

	vertices[0].x = 0.0f;
	vertices[0].y = 0.0f;
	vertices[1].x = 0.0f;
	vertices[1].y = (float) v.h;
	vertices[2].x = (float) v.w;
	vertices[2].y = 0.0f;
	vertices[3].x = (float) v.w;
	vertices[3].y = (float) v.h;

	// With x 32 and w 16 in a texture 64 wide, s runs from 0.5 to 0.75.
	vertices[0].s = (float) (v.x / sw);
	vertices[0].t = (float) (v.y / sh);
	vertices[1].s = (float) (v.x / sw);
	vertices[1].t = (float) ((v.y + v.h) / sh);
	vertices[2].s = (float) ((v.x + v.w) / sw);
	vertices[2].t = (float) (v.y / sh);
	vertices[3].s = (float) ((v.x + v.w) / sw);
	vertices[3].t = (float) ((v.y + v.h) / sh);
}

void Quad::setViewport(const Viewport &v)
{
	refresh(v, sw, sh);
}

} // graphics
} // voze
