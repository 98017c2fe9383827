#pragma once

#include "modules/graphics/Graphics.h"
#include "modules/graphics/Color.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Quad.h"
#include "modules/graphics/opengl/OpenGL.h"
#include "modules/graphics/opengl/Canvas.h"
#include "modules/graphics/opengl/Shader.h"
#include "modules/graphics/opengl/GLBuffer.h"
#include "modules/graphics/opengl/Mesh.h"
#include "modules/graphics/opengl/ParticleSystem.h"
#include "modules/graphics/opengl/SpriteBatch.h"
#include "modules/graphics/opengl/Video.h"
#include "modules/window/Window.h"
#include "modules/event/hooks.h"

#include <memory>
#include <vector>

namespace voze
{
namespace image
{
class Image;
class ImageData;
}

namespace graphics
{
namespace opengl
{

class Image;

// The graphics module on OpenGL (ES): the stack of display states, the
// transform and pixel-size stacks, and the binding to the window's context.
// Calls made while no context exists only store state.
class Graphics final : public graphics::Graphics, public event::GraphicsHooks
{
public:
	struct OptionalColorf
	{
		Colorf c;
		bool enabled = false;
	};

	struct ColorMask
	{
		bool r = true, g = true, b = true, a = true;

		bool operator==(const ColorMask &m) const { return r == m.r && g == m.g && b == m.b && a == m.a; }
		bool operator!=(const ColorMask &m) const { return !(*this == m); }
	};

	struct DisplayState
	{
		Colorf color = Colorf(255.0f, 255.0f, 255.0f, 255.0f);
		Colorf backgroundColor = Colorf(0.0f, 0.0f, 0.0f, 255.0f);

		BlendMode blendMode = BLEND_ALPHA;
		BlendAlpha blendAlphaMode = BLENDALPHA_MULTIPLY;

		float lineWidth = 1.0f;
		LineStyle lineStyle = LINE_SMOOTH;
		LineJoin lineJoin = LINE_JOIN_MITER;

		float pointSize = 1.0f;

		bool scissor = false;
		OpenGL::Viewport scissorRect;

		CompareMode stencilCompare = COMPARE_ALWAYS;
		int stencilTestValue = 0;

		StrongRef<Object> font;
		StrongRef<Shader> shader;

		std::vector<StrongRef<Canvas>> canvases;

		ColorMask colorMask;

		bool wireframe = false;

		Texture::Filter defaultFilter;
		Texture::FilterMode defaultMipmapFilter = Texture::FILTER_NEAREST;
		float defaultMipmapSharpness = 0.0f;
	};

	Graphics();
	~Graphics() override;

	const char *getName() const override { return "voze.graphics.opengl"; }

	bool setMode(int width, int height) override;
	void unSetMode() override;
	void setViewportSize(int width, int height) override;

	void setActive(bool active) override;
	bool isActive() const override;
	bool isCreated() const override { return created; }

	int getWidth() const { return width; }
	int getHeight() const { return height; }

	void reset();
	void clear(Colorf color);
	void clear(const std::vector<OptionalColorf> &colors);
	void discard(const std::vector<bool> &colorbuffers, bool depthstencil);
	void present();

	void setColor(const Colorf &c);
	Colorf getColor() const { return states.back().color; }
	void setBackgroundColor(const Colorf &c);
	Colorf getBackgroundColor() const { return states.back().backgroundColor; }

	void setColorMask(ColorMask mask);
	ColorMask getColorMask() const { return states.back().colorMask; }

	void setBlendMode(BlendMode mode, BlendAlpha alphamode);
	BlendMode getBlendMode(BlendAlpha &alphamode) const;

	void setDefaultFilter(const Texture::Filter &f);
	const Texture::Filter &getDefaultFilter() const;
	void setDefaultMipmapFilter(Texture::FilterMode filter, float sharpness);
	void getDefaultMipmapFilter(Texture::FilterMode *filter, float *sharpness) const;

	void setLineWidth(float width);
	void setLineStyle(LineStyle style);
	void setLineJoin(LineJoin join);
	float getLineWidth() const { return states.back().lineWidth; }
	LineStyle getLineStyle() const { return states.back().lineStyle; }
	LineJoin getLineJoin() const { return states.back().lineJoin; }

	void setPointSize(float size);
	float getPointSize() const { return states.back().pointSize; }

	void setWireframe(bool enable);
	bool isWireframe() const { return states.back().wireframe; }

	void setScissor(int x, int y, int width, int height);
	void intersectScissor(int x, int y, int width, int height);
	void setScissor();
	bool getScissor(int &x, int &y, int &width, int &height) const;

	void drawToStencilBuffer(StencilAction action, int value);
	void stopDrawToStencilBuffer();
	bool isDrawingToStencil() const { return writingToStencil; }
	void setStencilTest(CompareMode compare, int value);
	void setStencilTest();
	void getStencilTest(CompareMode &compare, int &value) const;
	void clearStencil();

	void setFont(Object *font);
	Object *getFont() const { return states.back().font.get(); }

	void setShader(Shader *shader);
	void setShader();
	Shader *getShader() const { return states.back().shader.get(); }

	void setCanvas(Canvas *canvas);
	void setCanvas(const std::vector<Canvas *> &canvases);
	void setCanvas(const std::vector<StrongRef<Canvas>> &canvases);
	void setCanvas();
	std::vector<Canvas *> getCanvas() const;

	void push(StackType type = STACK_TRANSFORM);
	void pop();
	void rotate(float r);
	void scale(float x, float y = 1.0f);
	void translate(float x, float y);
	void shear(float kx, float ky);
	void origin();
	double getPixelSize() const { return pixelSizeStack.back(); }
	size_t getStackDepth() const { return stackTypes.size(); }

	// Pixels of the last presented frame, or of the screen now, top row
	// first. Needs a context.
	image::ImageData *newScreenshot(image::Image *imageModule, bool copyAlpha = false);

	Canvas *newCanvas(int width, int height, Canvas::Format format, int msaa);
	Shader *newShader(const Shader::ShaderSource &source);
	Quad *newQuad(Quad::Viewport v, double sw, double sh);

	// Primitives (Primitives.cpp). Coordinates are x0, y0, x1, y1 ...; counts
	// are numbers of floats. A polygon's list ends with a copy of its first
	// vertex. Nothing is drawn without a context.
	void points(const float *coords, const uint8_t *colors, size_t numpoints);
	void polyline(const float *coords, size_t count);
	void polygon(DrawMode mode, const float *coords, size_t count);
	void rectangle(DrawMode mode, float x, float y, float w, float h);
	void rectangle(DrawMode mode, float x, float y, float w, float h, float rx, float ry, int points);
	void circle(DrawMode mode, float x, float y, float radius, int points);
	void ellipse(DrawMode mode, float x, float y, float a, float b, int points);
	void arc(DrawMode mode, ArcMode arcmode, float x, float y, float radius, float angle1, float angle2, int points);

	// Retained geometry.
	SpriteBatch *newSpriteBatch(Texture *texture, int size, Mesh::Usage usage)
	{
		return new SpriteBatch(texture, size, usage);
	}
	Mesh *newMesh(const std::vector<Mesh::AttribFormat> &format, int vertexcount, Mesh::DrawMode mode, Mesh::Usage usage)
	{
		return new Mesh(format, vertexcount, mode, usage);
	}
	Mesh *newMesh(const std::vector<Mesh::AttribFormat> &format, const void *data, size_t datasize, Mesh::DrawMode mode,
	              Mesh::Usage usage)
	{
		return new Mesh(format, data, datasize, mode, usage);
	}
	Mesh *newMesh(const std::vector<Vertex> &vertices, Mesh::DrawMode mode, Mesh::Usage usage)
	{
		return new Mesh(vertices, mode, usage);
	}
	Mesh *newMesh(int vertexcount, Mesh::DrawMode mode, Mesh::Usage usage) { return new Mesh(vertexcount, mode, usage); }
	ParticleSystem *newParticleSystem(Texture *texture, uint32_t size) { return new ParticleSystem(texture, size); }

	// Video.
	Video *newVideo(video::VideoStream *stream) { return new Video(stream); }

	RendererInfo getRendererInfo() const;
	Stats getStats() const;
	double getSystemLimit(SystemLimit limittype) const;
	bool isSupported(Feature feature) const;

	// Builds the default shaders once their code is known and a context
	// exists (the code arrives from the module's script).
	void createDefaultShaders();

	const DisplayState &getState() const { return states.back(); }

	// The shared quad index buffer (null before the first context).
	QuadIndices *getQuadIndices() const { return quadIndices.get(); }

	// Keeps a copy of every presented frame (for writing the last one out
	// when an unattended run ends). Off by default: it costs a read-back.
	void setCaptureOnPresent(bool enable) { captureOnPresent = enable; }
	// The last presented frame as RGBA rows, top first; empty when none.
	const std::vector<unsigned char> &getLastFrame(int &w, int &h) const
	{
		w = lastFrameWidth;
		h = lastFrameHeight;
		return lastFrame;
	}

	// Fonts and text: the font print uses when the game set none, made once
	// per module on first use.
	void setDefaultFont(Object *font) { defaultFont.set(font); }
	Object *getDefaultFont() const { return defaultFont.get(); }

	static const int MAX_USER_STACK_DEPTH = 64;

	// Live fonts, kept by the font objects for getStats.
	static int fontCount;

private:
	void captureFrame();
	void writeLastFrame();
	// The captured frame as PNG; failures are reported, not raised.
	void writeFrame(const std::string &file) const;
	static void flipRows(unsigned char *pixels, int w, int h);

	void restoreState(const DisplayState &s);
	void restoreStateChecked(const DisplayState &s);
	void applyStencilTest(CompareMode compare, int value);
	void applyScissor(const OpenGL::Viewport &rect);
	void checkSetDefaultShader();
	void paceOffscreenFrame();
	void dropFrameFence();

	StrongRef<window::Window> currentWindow;
	std::unique_ptr<QuadIndices> quadIndices;

	int width = 0;
	int height = 0;
	bool created = false;
	// Gamma-correct drawing onto a screen surface that stores linear values
	// (an offscreen ES surface cannot be sRGB): pixels read back from the
	// screen are encoded as an sRGB screen would have stored them.
	bool screenEncodesOnRead = false;
	void encodeScreenPixels(unsigned char *rgba, size_t size) const;
	bool active = true;
	bool writingToStencil = false;

	std::vector<DisplayState> states;
	StrongRef<Object> defaultFont;
	std::vector<StackType> stackTypes;
	std::vector<double> pixelSizeStack;

	// The fence after the last offscreen frame (see paceOffscreenFrame).
	GLsync frameFence = nullptr;

	bool captureOnPresent = false;
	bool compilerReleased = false;
	// Released after a frame that had compiled something (see present).
	bool releasedAfterCompile = false;
	int compilesAtRelease = 0;
	std::vector<unsigned char> lastFrame;
	int lastFrameWidth = 0;
	int lastFrameHeight = 0;
};

} // opengl
} // graphics
} // voze
