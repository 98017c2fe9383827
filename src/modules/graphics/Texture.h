/*
 * Declares the base of everything that can be drawn as a textured rectangle. It keeps the size,
 * filter, wrap and corner vertices, while subclasses own the GPU object and apply those settings
 * to it. The default filter is shared by all textures and is read when one is constructed.
 */
#pragma once

#include "modules/graphics/Drawable.h"
#include "modules/graphics/Vertex.h"
#include "common/StringMap.h"

namespace voze
{
namespace graphics
{

class Quad;

// A drawable rectangle of texels in GPU memory (an Image or a Canvas).
class Texture : public Drawable
{
public:
	enum WrapMode
	{
		WRAP_CLAMP,
		WRAP_CLAMP_ZERO,
		WRAP_REPEAT,
		WRAP_MIRRORED_REPEAT,
		WRAP_MAX_ENUM
	};

	enum FilterMode
	{
		FILTER_NONE,
		FILTER_LINEAR,
		FILTER_NEAREST,
		FILTER_MAX_ENUM
	};

	struct Filter
	{
		FilterMode min = FILTER_LINEAR;
		FilterMode mag = FILTER_LINEAR;
		// No mipmaps by default, which validateFilter accepts for textures with or without them.
		FilterMode mipmap = FILTER_NONE;
		float anisotropy = 1.0f;
	};

	struct Wrap
	{
		WrapMode s = WRAP_CLAMP;
		WrapMode t = WRAP_CLAMP;
	};

	Texture();
	~Texture() override;

	virtual void drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) = 0;

	virtual int getWidth() const { return width; }
	virtual int getHeight() const { return height; }

	virtual void setFilter(const Filter &f) = 0;
	virtual const Filter &getFilter() const { return filter; }

	// False when the requested wrap could not be applied as asked.
	virtual bool setWrap(const Wrap &w) = 0;
	virtual const Wrap &getWrap() const { return wrap; }

	virtual const Vertex *getVertices() const { return vertices; }
	// Opaque to callers; the backend decides what the pointer's value stands for.
	virtual const void *getHandle() const = 0;

	// Unchecked here, so run validateFilter first. It affects only textures constructed
	// afterwards.
	static void setDefaultFilter(const Filter &f) { defaultFilter = f; }
	static const Filter &getDefaultFilter() { return defaultFilter; }

	static bool validateFilter(const Filter &f, bool mipmapsAllowed);

	static bool getConstant(const char *in, FilterMode &out);
	static bool getConstant(FilterMode in, const char *&out);
	static bool getConstant(const char *in, WrapMode &out);
	static bool getConstant(WrapMode in, const char *&out);

protected:
	// Sets the four corner vertices for the current size.
	void initVertices();

	// Zero until the subclass sets them; initVertices has to follow each change, or the corners
	// keep the old size.
	int width = 0;
	int height = 0;
	Filter filter;
	Wrap wrap;
	Vertex vertices[4];

private:
	static Filter defaultFilter;
};

} // graphics
} // voze
