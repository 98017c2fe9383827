/*
 * Holds the gamma switch with its color conversions, and the tables that translate the Graphics
 * enumerations to and from their names. The switch is one static flag: the two color functions
 * read it on each call and leave the color alone while it is off, whereas the two per-channel
 * functions convert regardless of it. Each enumeration has an entry table and a map built from
 * that table. A macro at the end turns each map into a pair of getConstant overloads, one per
 * direction.
 */
#include "modules/graphics/Graphics.h"

#include <cmath>

namespace voze
{
namespace graphics
{

// Process-wide: set from the game's configuration before the context exists,
// read when it is created and on every color conversion.
static bool gammaCorrect = false;

bool isGammaCorrect()
{
	return gammaCorrect;
}

// Affects later conversions alone. Colors already converted stay as they are, so a change between
// gammaCorrectColor and unGammaCorrectColor breaks the round trip.
void setGammaCorrect(bool gammacorrect)
{
	gammaCorrect = gammacorrect;
}

float gammaToLinear(float c)
{
	// The sRGB curve is a straight line near black and a power curve above it. They meet at
	// 0.04045, which maps to about 0.0031, the threshold linearToGamma uses. Zero and negative
	// input take the linear branch, so powf never gets a negative base. For example, 0.5 gives
	// (0.555 / 1.055) ^ 2.4, about 0.214.
	if (c <= 0.04045f)
		return c / 12.92f;
	return powf((c + 0.055f) / 1.055f, 2.4f);
}

float linearToGamma(float c)
{
	// The inverse of gammaToLinear, so the threshold is on the linear side: 0.214 comes back as
	// about 0.5. Results are not clamped.
	if (c <= 0.0031308f)
		return c * 12.92f;
	return 1.055f * powf(c, 1.0f / 2.4f) - 0.055f;
}

// Works in place and leaves no mark that it ran, so a second call on the same color converts it
// again.
void gammaCorrectColor(Colorf &c)
{
	if (isGammaCorrect())
	{
		c.r = gammaToLinear(c.r);
		c.g = gammaToLinear(c.g);
		c.b = gammaToLinear(c.b);
	}
}

void unGammaCorrectColor(Colorf &c)
{
	if (isGammaCorrect())
	{
		c.r = linearToGamma(c.r);
		c.g = linearToGamma(c.g);
		c.b = linearToGamma(c.b);
	}
}

namespace
{

// A new enumerator needs a row here to be reachable by name, and must stand before the MAX_ENUM
// value, which is the map's size argument.
StringMap<Graphics::DrawMode, Graphics::DRAW_MAX_ENUM>::Entry drawModeEntries[] = {
	{ "line", Graphics::DRAW_LINE },
	{ "fill", Graphics::DRAW_FILL },
};
StringMap<Graphics::DrawMode, Graphics::DRAW_MAX_ENUM> drawModes(drawModeEntries);

StringMap<Graphics::ArcMode, Graphics::ARC_MAX_ENUM>::Entry arcModeEntries[] = {
	{ "open", Graphics::ARC_OPEN },
	{ "closed", Graphics::ARC_CLOSED },
	{ "pie", Graphics::ARC_PIE },
};
StringMap<Graphics::ArcMode, Graphics::ARC_MAX_ENUM> arcModes(arcModeEntries);

StringMap<Graphics::BlendMode, Graphics::BLEND_MAX_ENUM>::Entry blendModeEntries[] = {
	{ "alpha", Graphics::BLEND_ALPHA },
	{ "add", Graphics::BLEND_ADD },
	{ "subtract", Graphics::BLEND_SUBTRACT },
	{ "multiply", Graphics::BLEND_MULTIPLY },
	{ "lighten", Graphics::BLEND_LIGHTEN },
	{ "darken", Graphics::BLEND_DARKEN },
	{ "screen", Graphics::BLEND_SCREEN },
	{ "replace", Graphics::BLEND_REPLACE },
};
StringMap<Graphics::BlendMode, Graphics::BLEND_MAX_ENUM> blendModes(blendModeEntries);

StringMap<Graphics::BlendAlpha, Graphics::BLENDALPHA_MAX_ENUM>::Entry blendAlphaEntries[] = {
	{ "alphamultiply", Graphics::BLENDALPHA_MULTIPLY },
	{ "premultiplied", Graphics::BLENDALPHA_PREMULTIPLIED },
};
StringMap<Graphics::BlendAlpha, Graphics::BLENDALPHA_MAX_ENUM> blendAlphaModes(blendAlphaEntries);

StringMap<Graphics::LineStyle, Graphics::LINE_MAX_ENUM>::Entry lineStyleEntries[] = {
	{ "rough", Graphics::LINE_ROUGH },
	{ "smooth", Graphics::LINE_SMOOTH },
};
StringMap<Graphics::LineStyle, Graphics::LINE_MAX_ENUM> lineStyles(lineStyleEntries);

StringMap<Graphics::LineJoin, Graphics::LINE_JOIN_MAX_ENUM>::Entry lineJoinEntries[] = {
	{ "none", Graphics::LINE_JOIN_NONE },
	{ "miter", Graphics::LINE_JOIN_MITER },
	{ "bevel", Graphics::LINE_JOIN_BEVEL },
};
StringMap<Graphics::LineJoin, Graphics::LINE_JOIN_MAX_ENUM> lineJoins(lineJoinEntries);

// "replace" is a blend mode name too. With one map per enumeration the two do not clash; the type
// of the enumeration argument decides which map is searched.
StringMap<Graphics::StencilAction, Graphics::STENCIL_MAX_ENUM>::Entry stencilActionEntries[] = {
	{ "replace", Graphics::STENCIL_REPLACE },
	{ "increment", Graphics::STENCIL_INCREMENT },
	{ "decrement", Graphics::STENCIL_DECREMENT },
	{ "incrementwrap", Graphics::STENCIL_INCREMENT_WRAP },
	{ "decrementwrap", Graphics::STENCIL_DECREMENT_WRAP },
	{ "invert", Graphics::STENCIL_INVERT },
};
StringMap<Graphics::StencilAction, Graphics::STENCIL_MAX_ENUM> stencilActions(stencilActionEntries);

StringMap<Graphics::CompareMode, Graphics::COMPARE_MAX_ENUM>::Entry compareModeEntries[] = {
	{ "less", Graphics::COMPARE_LESS },
	{ "lequal", Graphics::COMPARE_LEQUAL },
	{ "equal", Graphics::COMPARE_EQUAL },
	{ "gequal", Graphics::COMPARE_GEQUAL },
	{ "greater", Graphics::COMPARE_GREATER },
	{ "notequal", Graphics::COMPARE_NOTEQUAL },
	{ "always", Graphics::COMPARE_ALWAYS },
};
StringMap<Graphics::CompareMode, Graphics::COMPARE_MAX_ENUM> compareModes(compareModeEntries);

StringMap<Graphics::Feature, Graphics::FEATURE_MAX_ENUM>::Entry featureEntries[] = {
	{ "multicanvasformats", Graphics::FEATURE_MULTI_CANVAS_FORMATS },
	{ "clampzero", Graphics::FEATURE_CLAMP_ZERO },
	{ "lighten", Graphics::FEATURE_LIGHTEN },
};
StringMap<Graphics::Feature, Graphics::FEATURE_MAX_ENUM> features(featureEntries);

StringMap<Graphics::SystemLimit, Graphics::LIMIT_MAX_ENUM>::Entry systemLimitEntries[] = {
	{ "pointsize", Graphics::LIMIT_POINT_SIZE },
	{ "texturesize", Graphics::LIMIT_TEXTURE_SIZE },
	{ "multicanvas", Graphics::LIMIT_MULTI_CANVAS },
	{ "canvasmsaa", Graphics::LIMIT_CANVAS_MSAA },
};
StringMap<Graphics::SystemLimit, Graphics::LIMIT_MAX_ENUM> systemLimits(systemLimitEntries);

StringMap<Graphics::StackType, Graphics::STACK_MAX_ENUM>::Entry stackTypeEntries[] = {
	{ "all", Graphics::STACK_ALL },
	{ "transform", Graphics::STACK_TRANSFORM },
};
StringMap<Graphics::StackType, Graphics::STACK_MAX_ENUM> stackTypes(stackTypeEntries);

} // anonymous namespace

// The first argument picks the direction: a string looks up the enumerator, an enumerator looks up
// the name. Both return what the map's find reports, so callers should test it before using out.
#define VOZE_GRAPHICS_CONSTANT(Type, map) \
	bool Graphics::getConstant(const char *in, Type &out) { return map.find(in, out); } \
	bool Graphics::getConstant(Type in, const char *&out) { return map.find(in, out); }

VOZE_GRAPHICS_CONSTANT(DrawMode, drawModes)
VOZE_GRAPHICS_CONSTANT(ArcMode, arcModes)
VOZE_GRAPHICS_CONSTANT(BlendMode, blendModes)
VOZE_GRAPHICS_CONSTANT(BlendAlpha, blendAlphaModes)
VOZE_GRAPHICS_CONSTANT(LineStyle, lineStyles)
VOZE_GRAPHICS_CONSTANT(LineJoin, lineJoins)
VOZE_GRAPHICS_CONSTANT(StencilAction, stencilActions)
VOZE_GRAPHICS_CONSTANT(CompareMode, compareModes)
VOZE_GRAPHICS_CONSTANT(Feature, features)
VOZE_GRAPHICS_CONSTANT(SystemLimit, systemLimits)
VOZE_GRAPHICS_CONSTANT(StackType, stackTypes)

} // graphics
} // voze
