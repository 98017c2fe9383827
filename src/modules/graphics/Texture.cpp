/*
 * Supplies what textures share whatever their backend: the default filter, the corner vertices,
 * the filter check and the name tables for filter and wrap modes.
 */
#include "modules/graphics/Texture.h"

namespace voze
{
namespace graphics
{

Texture::Filter Texture::defaultFilter;

namespace
{

// Has to stay above filterModes, which is built from it; objects in one file are initialised from
// top to bottom.
StringMap<Texture::FilterMode, Texture::FILTER_MAX_ENUM>::Entry filterModeEntries[] = {
	{ "none", Texture::FILTER_NONE },
	{ "linear", Texture::FILTER_LINEAR },
	{ "nearest", Texture::FILTER_NEAREST },
};
StringMap<Texture::FilterMode, Texture::FILTER_MAX_ENUM> filterModes(filterModeEntries);

StringMap<Texture::WrapMode, Texture::WRAP_MAX_ENUM>::Entry wrapModeEntries[] = {
	{ "clamp", Texture::WRAP_CLAMP },
	{ "clampzero", Texture::WRAP_CLAMP_ZERO },
	{ "repeat", Texture::WRAP_REPEAT },
	{ "mirroredrepeat", Texture::WRAP_MIRRORED_REPEAT },
};
StringMap<Texture::WrapMode, Texture::WRAP_MAX_ENUM> wrapModes(wrapModeEntries);

} // anonymous namespace

Texture::Texture()
{
	// A copy, so a later setDefaultFilter leaves this texture alone.
	filter = defaultFilter;
	// Width and height are still 0 here, which puts all four corners at the origin. A subclass has
	// to call this again once it knows its size, as Canvas does.
	initVertices();
}

Texture::~Texture()
{
}

void Texture::initVertices()
{
	float w = (float) width, h = (float) height;
	const float corners[4][4] = {
		{ 0.0f, 0.0f, 0.0f, 0.0f },
		{ 0.0f, h, 0.0f, 1.0f },
		{ w, 0.0f, 1.0f, 0.0f },
		{ w, h, 1.0f, 1.0f },
	};
	for (int i = 0; i < 4; i++)
	{
		vertices[i].x = corners[i][0];
		vertices[i].y = corners[i][1];
		vertices[i].s = corners[i][2];
		vertices[i].t = corners[i][3];
		vertices[i].r = vertices[i].g = vertices[i].b = vertices[i].a = 255;
	}
}

bool Texture::validateFilter(const Filter &f, bool mipmapsAllowed)
{
	// Without mipmaps only FILTER_NONE will do for f.mipmap; mag and min, in contrast, never
	// accept it.
	if (!mipmapsAllowed && f.mipmap != FILTER_NONE)
		return false;
	if (f.mag != FILTER_LINEAR && f.mag != FILTER_NEAREST)
		return false;
	if (f.min != FILTER_LINEAR && f.min != FILTER_NEAREST)
		return false;
	if (f.mipmap != FILTER_LINEAR && f.mipmap != FILTER_NEAREST && f.mipmap != FILTER_NONE)
		return false;
	return true;
}

bool Texture::getConstant(const char *in, FilterMode &out) { return filterModes.find(in, out); }
bool Texture::getConstant(FilterMode in, const char *&out) { return filterModes.find(in, out); }
bool Texture::getConstant(const char *in, WrapMode &out) { return wrapModes.find(in, out); }
bool Texture::getConstant(WrapMode in, const char *&out) { return wrapModes.find(in, out); }

} // graphics
} // voze
