#pragma once

#include <cstdint>

namespace voze
{
namespace graphics
{

// The engine's 2D vertex: position, texture coordinate and 8-bit colour
// (20 bytes, the layout the vertex attribute pointers describe).
struct Vertex
{
	float x, y;
	float s, t;
	uint8_t r, g, b, a;
};

static_assert(sizeof(Vertex) == 20, "Vertex must be tightly packed");

} // graphics
} // voze
