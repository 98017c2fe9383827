#pragma once

#include "common/Object.h"

namespace voze
{
namespace graphics
{

// Anything voze.graphics.draw can draw.
class Drawable : public Object
{
public:
	~Drawable() override {}
	virtual void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) = 0;
};

} // graphics
} // voze
