#pragma once

// What every graphics backend offers the rest of the engine: the window hands
// it the GL context's drawable, the main loop asks whether to draw, and the
// enumerations cross into Lua by name.

#include "common/Module.h"
#include "common/StringMap.h"
#include "modules/graphics/Color.h"

namespace voze
{
namespace graphics
{

// The process-wide gamma-correct flag (set from the game's configuration and
// written back by the window with what the framebuffer obtained).
bool isGammaCorrect();
void setGammaCorrect(bool gammacorrect);

// sRGB <-> linear for r, g, b on the 0-1 scale; alpha is never converted.
// Both do nothing while gamma correction is off.
void gammaCorrectColor(Colorf &c);
void unGammaCorrectColor(Colorf &c);
float gammaToLinear(float c);
float linearToGamma(float c);

class Graphics : public Module
{
public:
	enum DrawMode { DRAW_LINE, DRAW_FILL, DRAW_MAX_ENUM };
	enum ArcMode { ARC_OPEN, ARC_CLOSED, ARC_PIE, ARC_MAX_ENUM };

	enum BlendMode
	{
		BLEND_ALPHA,
		BLEND_ADD,
		BLEND_SUBTRACT,
		BLEND_MULTIPLY,
		BLEND_LIGHTEN,
		BLEND_DARKEN,
		BLEND_SCREEN,
		BLEND_REPLACE,
		BLEND_MAX_ENUM
	};

	enum BlendAlpha { BLENDALPHA_MULTIPLY, BLENDALPHA_PREMULTIPLIED, BLENDALPHA_MAX_ENUM };
	enum LineStyle { LINE_ROUGH, LINE_SMOOTH, LINE_MAX_ENUM };
	enum LineJoin { LINE_JOIN_NONE, LINE_JOIN_MITER, LINE_JOIN_BEVEL, LINE_JOIN_MAX_ENUM };

	enum StencilAction
	{
		STENCIL_REPLACE,
		STENCIL_INCREMENT,
		STENCIL_DECREMENT,
		STENCIL_INCREMENT_WRAP,
		STENCIL_DECREMENT_WRAP,
		STENCIL_INVERT,
		STENCIL_MAX_ENUM
	};

	enum CompareMode
	{
		COMPARE_LESS,
		COMPARE_LEQUAL,
		COMPARE_EQUAL,
		COMPARE_GEQUAL,
		COMPARE_GREATER,
		COMPARE_NOTEQUAL,
		COMPARE_ALWAYS,
		COMPARE_MAX_ENUM
	};

	enum Feature { FEATURE_MULTI_CANVAS_FORMATS, FEATURE_CLAMP_ZERO, FEATURE_LIGHTEN, FEATURE_MAX_ENUM };

	enum SystemLimit
	{
		LIMIT_POINT_SIZE,
		LIMIT_TEXTURE_SIZE,
		LIMIT_MULTI_CANVAS,
		LIMIT_CANVAS_MSAA,
		LIMIT_MAX_ENUM
	};

	enum StackType { STACK_ALL, STACK_TRANSFORM, STACK_MAX_ENUM };

	struct RendererInfo
	{
		std::string name;
		std::string version;
		std::string vendor;
		std::string device;
	};

	struct Stats
	{
		int drawCalls;
		int canvasSwitches;
		int shaderSwitches;
		int canvases;
		int images;
		int fonts;
		size_t textureMemory;
	};

	ModuleType getModuleType() const override { return M_GRAPHICS; }

	// The window made a context whose drawable is width x height pixels.
	virtual bool setMode(int width, int height) = 0;
	// The context is about to go away.
	virtual void unSetMode() = 0;
	virtual void setViewportSize(int width, int height) = 0;

	virtual void setActive(bool active) = 0;
	virtual bool isActive() const = 0;
	virtual bool isCreated() const = 0;

	static bool getConstant(const char *in, DrawMode &out);
	static bool getConstant(DrawMode in, const char *&out);
	static bool getConstant(const char *in, ArcMode &out);
	static bool getConstant(ArcMode in, const char *&out);
	static bool getConstant(const char *in, BlendMode &out);
	static bool getConstant(BlendMode in, const char *&out);
	static bool getConstant(const char *in, BlendAlpha &out);
	static bool getConstant(BlendAlpha in, const char *&out);
	static bool getConstant(const char *in, LineStyle &out);
	static bool getConstant(LineStyle in, const char *&out);
	static bool getConstant(const char *in, LineJoin &out);
	static bool getConstant(LineJoin in, const char *&out);
	static bool getConstant(const char *in, StencilAction &out);
	static bool getConstant(StencilAction in, const char *&out);
	static bool getConstant(const char *in, CompareMode &out);
	static bool getConstant(CompareMode in, const char *&out);
	static bool getConstant(const char *in, Feature &out);
	static bool getConstant(Feature in, const char *&out);
	static bool getConstant(const char *in, SystemLimit &out);
	static bool getConstant(SystemLimit in, const char *&out);
	static bool getConstant(const char *in, StackType &out);
	static bool getConstant(StackType in, const char *&out);
};

} // graphics
} // voze
