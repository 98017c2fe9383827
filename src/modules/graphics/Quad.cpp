#include "modules/graphics/Quad.h"

#include <new>

namespace voze
{
namespace graphics
{

namespace
{

// Under AddressSanitizer every Quad gets fresh memory, so that a use after
// release is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VOZE_QUAD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOZE_QUAD_POOL 0
#endif
#endif
#ifndef VOZE_QUAD_POOL
#define VOZE_QUAD_POOL 1
#endif

#if VOZE_QUAD_POOL
// Blocks of freed Quads, linked through their first bytes. A Quad released
// on another thread (one carried by a channel) goes to that thread's list;
// every list gives its blocks back when its thread ends. Bounded, so a burst
// of Quads does not keep its memory for ever.
struct FreeList
{
	struct Block
	{
		Block *next;
	};
	static constexpr int MAX_BLOCKS = 16384;
	Block *head = nullptr;
	int count = 0;

	~FreeList()
	{
		// Quads released after this (at exit) go straight back.
		count = MAX_BLOCKS;
		while (head != nullptr)
		{
			Block *b = head;
			head = b->next;
			::operator delete(b);
		}
	}
};

thread_local FreeList freeQuads;
#endif

} // anonymous namespace

void *Quad::operator new(size_t size)
{
#if VOZE_QUAD_POOL
	FreeList &list = freeQuads;
	if (size == sizeof(Quad) && list.head != nullptr)
	{
		FreeList::Block *b = list.head;
		list.head = b->next;
		list.count--;
		return b;
	}
#endif
	return ::operator new(size);
}

void Quad::operator delete(void *p, size_t size) noexcept
{
#if VOZE_QUAD_POOL
	FreeList &list = freeQuads;
	if (p != nullptr && size == sizeof(Quad) && list.count < FreeList::MAX_BLOCKS)
	{
		FreeList::Block *b = (FreeList::Block *) p;
		b->next = list.head;
		list.head = b;
		list.count++;
		return;
	}
#endif
	::operator delete(p);
}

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
