#pragma once

#include <cstdint>

namespace voze
{
namespace graphics
{

// A colour with float components. Lua-facing colours are on the 0-255 scale;
// values handed to GL are divided by 255 first.
struct Colorf
{
	float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

	Colorf() {}
	Colorf(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

	bool operator==(const Colorf &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
	bool operator!=(const Colorf &o) const { return !(*this == o); }
};

struct Color
{
	uint8_t r = 0, g = 0, b = 0, a = 0;
};

} // graphics
} // voze
