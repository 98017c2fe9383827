#pragma once

#include "modules/graphics/Texture.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"
#include "common/StringMap.h"

#include <vector>

namespace voze
{
namespace image
{
class ImageData;
class Image;
}

namespace graphics
{
namespace opengl
{

// A texture that can be rendered into through a framebuffer object,
// optionally multisampled, with a stencil buffer made when first needed.
class Canvas final : public Texture, public Volatile
{
public:
	enum Format
	{
		FORMAT_NORMAL,
		FORMAT_HDR,
		FORMAT_RGBA4,
		FORMAT_RGB5A1,
		FORMAT_RGB565,
		FORMAT_R8,
		FORMAT_RG8,
		FORMAT_RGBA8,
		FORMAT_RGB10A2,
		FORMAT_RG11B10F,
		FORMAT_R16F,
		FORMAT_RG16F,
		FORMAT_RGBA16F,
		FORMAT_R32F,
		FORMAT_RG32F,
		FORMAT_RGBA32F,
		FORMAT_SRGB,
		FORMAT_MAX_ENUM
	};

	Canvas(int width, int height, Format format = FORMAT_NORMAL, int msaa = 0);
	~Canvas() override;

	bool loadVolatile() override;
	void unloadVolatile() override;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;
	void drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

	void setFilter(const Texture::Filter &f) override;
	bool setWrap(const Texture::Wrap &w) override;
	const void *getHandle() const override;

	// Makes this canvas the render target (alone, or with attached ones as
	// further colour attachments).
	void startGrab();
	void startGrab(const std::vector<Canvas *> &canvases);
	void stopGrab(bool switchingToOtherCanvas = false);

	bool checkCreateStencil();
	bool resolveMSAA(bool restoreprev);

	// Reads a rectangle of texels; rows come out top first.
	void readPixels(int x, int y, int w, int h, unsigned char *dst);

	Format getTextureFormat() const { return format; }
	int getMSAA() const { return actualSamples; }
	int getRequestedMSAA() const { return requestedSamples; }
	GLenum getStatus() const { return status; }
	const std::vector<Canvas *> &getAttachedCanvases() const { return attachedCanvases; }

	static Format getSizedFormat(Format format);
	static bool isSupported();
	static bool isMultiFormatMultiCanvasSupported();
	static bool isFormatSupported(Format format);

	static bool getConstant(const char *in, Format &out);
	static bool getConstant(Format in, const char *&out);

	static Canvas *current;
	static OpenGL::Viewport systemViewport;
	static bool screenHasSRGB;
	static int canvasCount;

	// Forgets which formats were probed (a new context may differ).
	static void resetFormatCache();

private:
	void setupGrab();
	void drawv(const Matrix4 &t, const Vertex *v);
	bool createMSAAFBO(GLenum internalformat);
	void bindCurrentOrScreen();

	GLuint fbo = 0;
	GLuint resolveFBO = 0;
	GLuint texture = 0;
	GLuint msaaBuffer = 0;
	GLuint depthStencil = 0;

	Format format;
	std::vector<Canvas *> attachedCanvases;

	GLenum status = GL_FRAMEBUFFER_COMPLETE;
	int requestedSamples;
	int actualSamples = 0;
	size_t textureMemory = 0;

	static bool supportedFormats[FORMAT_MAX_ENUM];
	static bool checkedFormats[FORMAT_MAX_ENUM];
};

} // opengl
} // graphics
} // voze
