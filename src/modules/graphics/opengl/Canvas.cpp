#include "modules/graphics/opengl/Canvas.h"
#include "modules/graphics/Graphics.h"
#include "modules/graphics/Quad.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// The grabbed canvas, or null while the screen is the target.
Canvas *Canvas::current = nullptr;
// Saved by setupGrab on leaving the screen, so it means something only while a canvas is current.
OpenGL::Viewport Canvas::systemViewport;
bool Canvas::screenHasSRGB = false;
int Canvas::canvasCount = 0;
// An entry counts only when the same index in checkedFormats is true.
bool Canvas::supportedFormats[FORMAT_MAX_ENUM] = {};
bool Canvas::checkedFormats[FORMAT_MAX_ENUM] = {};

namespace
{

StringMap<Canvas::Format, Canvas::FORMAT_MAX_ENUM>::Entry formatEntries[] = {
	{ "normal", Canvas::FORMAT_NORMAL },
	{ "hdr", Canvas::FORMAT_HDR },
	{ "rgba4", Canvas::FORMAT_RGBA4 },
	{ "rgb5a1", Canvas::FORMAT_RGB5A1 },
	{ "rgb565", Canvas::FORMAT_RGB565 },
	{ "r8", Canvas::FORMAT_R8 },
	{ "rg8", Canvas::FORMAT_RG8 },
	{ "rgba8", Canvas::FORMAT_RGBA8 },
	{ "rgb10a2", Canvas::FORMAT_RGB10A2 },
	{ "rg11b10f", Canvas::FORMAT_RG11B10F },
	{ "r16f", Canvas::FORMAT_R16F },
	{ "rg16f", Canvas::FORMAT_RG16F },
	{ "rgba16f", Canvas::FORMAT_RGBA16F },
	{ "r32f", Canvas::FORMAT_R32F },
	{ "rg32f", Canvas::FORMAT_RG32F },
	{ "rgba32f", Canvas::FORMAT_RGBA32F },
	{ "srgb", Canvas::FORMAT_SRGB },
};
StringMap<Canvas::Format, Canvas::FORMAT_MAX_ENUM> formatNames(formatEntries);

struct FormatInfo
{
	GLenum internal;
	GLenum external;
	GLenum type;
	// Bits per pixel, for the memory count: 32 bits at 256 x 256 make 262144 bytes.
	int bits;
};

// The pixel type to pass along for half-float textures. Canvases are created without pixel data,
// so on desktop GL plain GL_FLOAT will do: the sized internal format decides the storage.
GLenum halfFloatType()
{
	// ES 3 takes the core enum with sized formats; the OES enum is a
	// different value and only valid with ES 2's unsized ones.
	if (!gl.isGLES())
		return GL_FLOAT;
	if (gl.isGLES3())
		return GL_HALF_FLOAT;
	if (GLAD_GL_OES_texture_half_float)
		return GL_HALF_FLOAT_OES;
	return GL_HALF_FLOAT;
}

FormatInfo getFormatInfo(Canvas::Format format)
{
	// format is already sized (never normal or hdr).
	FormatInfo f = { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32 };

	switch (format)
	{
	case Canvas::FORMAT_RGBA4:
		f = { GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16 };
		break;
	case Canvas::FORMAT_RGB5A1:
		f = { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16 };
		break;
	case Canvas::FORMAT_RGB565:
		f = { GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16 };
		break;
	case Canvas::FORMAT_R8:
		f = { GL_R8, GL_RED, GL_UNSIGNED_BYTE, 8 };
		break;
	case Canvas::FORMAT_RG8:
		f = { GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 16 };
		break;
	case Canvas::FORMAT_RGBA8:
	// An unresolved hdr would end up here and silently become RGBA8, so callers go through
	// getSizedFormat first.
	default:
		f = { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32 };
		break;
	case Canvas::FORMAT_RGB10A2:
		f = { GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 32 };
		break;
	case Canvas::FORMAT_RG11B10F:
		f = { GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 32 };
		break;
	case Canvas::FORMAT_R16F:
		f = { GL_R16F, GL_RED, halfFloatType(), 16 };
		break;
	case Canvas::FORMAT_RG16F:
		f = { GL_RG16F, GL_RG, halfFloatType(), 32 };
		break;
	case Canvas::FORMAT_RGBA16F:
		f = { GL_RGBA16F, GL_RGBA, halfFloatType(), 64 };
		break;
	case Canvas::FORMAT_R32F:
		f = { GL_R32F, GL_RED, GL_FLOAT, 32 };
		break;
	case Canvas::FORMAT_RG32F:
		f = { GL_RG32F, GL_RG, GL_FLOAT, 64 };
		break;
	case Canvas::FORMAT_RGBA32F:
		f = { GL_RGBA32F, GL_RGBA, GL_FLOAT, 128 };
		break;
	case Canvas::FORMAT_SRGB:
		// On ES 2 the external format replaces the internal one below, so it has to say sRGB
		// itself.
		f = { GL_SRGB8_ALPHA8, gl.isES2Only() ? (GLenum) GL_SRGB_ALPHA_EXT : (GLenum) GL_RGBA, GL_UNSIGNED_BYTE, 32 };
		break;
	}

	// ES 2 takes unsized formats only.
	if (gl.isES2Only())
		f.internal = f.external;

	return f;
}

} // anonymous namespace

// Turns normal and hdr into concrete formats and passes the others through. The answer for normal
// depends on gamma correction and the driver's extensions, so the canvas keeps the format as
// requested and resolves it at each use.
Canvas::Format Canvas::getSizedFormat(Format format)
{
	switch (format)
	{
	case FORMAT_NORMAL:
		if (isGammaCorrect())
			return FORMAT_SRGB;
		// Core ES 2 does not promise a renderable format with 8 bits per channel; one of these
		// extensions does.
		if (gl.isES2Only() && !GLAD_GL_OES_rgb8_rgba8 && !GLAD_GL_ARM_rgba8)
			return FORMAT_RGBA4;
		return FORMAT_RGBA8;
	case FORMAT_HDR:
		return FORMAT_RGBA16F;
	default:
		return format;
	}
}

Canvas::Canvas(int width_, int height_, Format format_, int msaa)
	: format(format_), requestedSamples(msaa)
{
	width = width_;
	height = height_;
	// The Texture constructor ran with a size of 0, so its corners have to be set again.
	initVertices();

	// Without a context only the size, format and sample count are kept, and a later loadVolatile
	// builds the GL objects from them.
	if (gl.isInitialized())
		loadVolatile();

	++canvasCount;
}

Canvas::~Canvas()
{
	--canvasCount;

	// Must come before unloadVolatile: stopGrab still resolves through the FBOs, and it clears
	// current, which would otherwise point to a dead canvas.
	if (current == this)
		stopGrab();

	unloadVolatile();
}

// Restores the framebuffer that current calls for, after a method has bound another. The screen's
// framebuffer is looked up because it is not 0 on every platform.
void Canvas::bindCurrentOrScreen()
{
	if (current != nullptr)
		gl.bindFramebuffer(GL_FRAMEBUFFER, current->fbo);
	else
		gl.bindFramebuffer(GL_FRAMEBUFFER, gl.getDefaultFBO());
}

// Builds the multisampled FBO that is drawn to and the resolve FBO around the texture. It succeeds
// only if both are complete; otherwise everything made here is deleted and zeroed, so that
// loadVolatile can go on with a plain FBO.
bool Canvas::createMSAAFBO(GLenum internalformat)
{
	actualSamples = requestedSamples;

	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

	glGenFramebuffers(1, &fbo);
	gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);

	glGenRenderbuffers(1, &msaaBuffer);
	glBindRenderbuffer(GL_RENDERBUFFER, msaaBuffer);
	glRenderbufferStorageMultisample(GL_RENDERBUFFER, actualSamples, internalformat, width, height);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaBuffer);

	// The driver may give more samples than asked, for example 4 for a request of 3, so the real
	// count is read back. The memory count and the MSAA check in startGrab rely on it.
	GLint samples = 0;
	glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
	actualSamples = samples;
	glBindRenderbuffer(GL_RENDERBUFFER, 0);

	status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	if (status == GL_FRAMEBUFFER_COMPLETE)
	{
		// New storage has undefined contents, so the canvas starts out transparent black.
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);

		glGenFramebuffers(1, &resolveFBO);
		gl.bindFramebuffer(GL_FRAMEBUFFER, resolveFBO);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
		status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
		if (status == GL_FRAMEBUFFER_COMPLETE)
			glClear(GL_COLOR_BUFFER_BIT);
	}

	if (status != GL_FRAMEBUFFER_COMPLETE)
	{
		// Exists only if the first completeness check passed.
		if (resolveFBO != 0)
			glDeleteFramebuffers(1, &resolveFBO);
		glDeleteFramebuffers(1, &fbo);
		glDeleteRenderbuffers(1, &msaaBuffer);
		resolveFBO = fbo = msaaBuffer = 0;
		actualSamples = 0;
	}

	if (current != this)
		gl.bindFramebuffer(GL_FRAMEBUFFER, (GLuint) previous);

	return status == GL_FRAMEBUFFER_COMPLETE;
}

// Creates the texture first, then the FBOs that refer to it, and leaves the outcome in status. A
// failed MSAA attempt is not a failure of the canvas, which then works without multisampling.
bool Canvas::loadVolatile()
{
	if (!gl.isInitialized())
		return false;

	status = GL_FRAMEBUFFER_COMPLETE;

	if (width > gl.getMaxTextureSize() || height > gl.getMaxTextureSize())
	{
		// No FBO exists yet to ask for a status, so a texture that cannot be made is reported as
		// an incomplete attachment.
		status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
		return false;
	}

	// The clamped value replaces the request: 16 samples with a limit of 8 become 8, and a later
	// reload starts from 8.
	requestedSamples = std::min(std::max(requestedSamples, 0), gl.getMaxRenderbufferSamples());
	actualSamples = 0;

	glGenTextures(1, &texture);
	gl.bindTexture(texture);

	// ANGLE has to be told that the texture will be a render target before its storage is
	// specified.
	if (GLAD_GL_ANGLE_texture_usage)
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_USAGE_ANGLE, GL_FRAMEBUFFER_ATTACHMENT_ANGLE);

	gl.setTextureFilter(filter);
	gl.setTextureWrap(wrap);

	FormatInfo info = getFormatInfo(getSizedFormat(format));

	// An error left over from an earlier call would be taken for a failure of this allocation.
	gl.drainErrors();
	glTexImage2D(GL_TEXTURE_2D, 0, info.internal, width, height, 0, info.external, info.type, nullptr);
	if (glGetError() != GL_NO_ERROR)
	{
		gl.deleteTexture(texture);
		texture = 0;
		status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
		return false;
	}

	// Requests of 0 or 1 samples never try MSAA. When the attempt fails, fbo and actualSamples are
	// back at 0 before the plain path starts.
	if (requestedSamples <= 1 || !createMSAAFBO(info.internal))
	{
		GLint previous = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

		glGenFramebuffers(1, &fbo);
		gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
		status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
		if (status == GL_FRAMEBUFFER_COMPLETE)
		{
			glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
			glClear(GL_COLOR_BUFFER_BIT);
		}

		// If this canvas is being grabbed, drawing has to go on in the new FBO; otherwise the
		// earlier binding comes back.
		gl.bindFramebuffer(GL_FRAMEBUFFER, current == this ? fbo : (GLuint) previous);

		if (status != GL_FRAMEBUFFER_COMPLETE)
		{
			glDeleteFramebuffers(1, &fbo);
			fbo = 0;
			return false;
		}
	}

	// Widened to size_t before multiplying, so that large float canvases do not overflow an int.
	size_t bytes = (size_t) info.bits * (size_t) width * (size_t) height / 8;
	textureMemory = bytes;
	// The renderbuffer holds every sample on top of the texture: 262144 bytes at 4 samples count
	// as 262144 * 5 = 1310720.
	if (msaaBuffer != 0)
		textureMemory += bytes * (size_t) actualSamples;
	gl.updateTextureMemorySize(0, textureMemory);

	return true;
}

void Canvas::unloadVolatile()
{
	// Without a context there is nothing to delete, and the names are simply forgotten below.
	if (gl.isInitialized())
	{
		if (fbo != 0)
			glDeleteFramebuffers(1, &fbo);
		if (resolveFBO != 0)
			glDeleteFramebuffers(1, &resolveFBO);
		if (msaaBuffer != 0)
			glDeleteRenderbuffers(1, &msaaBuffer);
		if (depthStencil != 0)
			glDeleteRenderbuffers(1, &depthStencil);
		if (texture != 0)
			gl.deleteTexture(texture);
	}

	// Zero means "not there" to the other methods, and it makes a second unload do nothing.
	fbo = resolveFBO = msaaBuffer = depthStencil = texture = 0;
	// The attachments went with the FBO. If the list survived, startGrab could find it unchanged,
	// return early and leave a rebuilt FBO without them.
	attachedCanvases.clear();

	gl.updateTextureMemorySize(textureMemory, 0);
	// Given back once; a repeated unload then subtracts 0.
	textureMemory = 0;
}

void Canvas::drawv(const Matrix4 &t, const Vertex *v)
{
	OpenGL::TempDebugGroup debuggroup("Canvas draw");

	if (current == this)
		throw Exception("Cannot draw a Canvas to itself.");

	for (Canvas *c : attachedCanvases)
	{
		if (c == this && current != nullptr)
			throw Exception("Cannot draw a Canvas to itself.");
	}

	if (!gl.isInitialized())
		return;

	gl.drawTextureBatched(texture, t, v);
}

void Canvas::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	Matrix4 t(x, y, angle, sx, sy, ox, oy, kx, ky);
	drawv(t, vertices);
}

void Canvas::drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	Matrix4 t(x, y, angle, sx, sy, ox, oy, kx, ky);
	drawv(t, quad->getVertices());
}

void Canvas::setFilter(const Texture::Filter &f)
{
	// loadVolatile allocates level 0 alone, so a mipmap filter is refused.
	if (!validateFilter(f, false))
		throw Exception("Invalid texture filter.");

	// Kept even when there is no texture, for loadVolatile to apply.
	filter = f;
	if (texture == 0)
		return;
	gl.bindTexture(texture);
	gl.setTextureFilter(filter);
}

bool Canvas::setWrap(const Texture::Wrap &w)
{
	wrap = w;
	bool success = gl.fitTextureWrap(wrap, width, height);
	if (texture != 0)
	{
		gl.bindTexture(texture);
		gl.setTextureWrap(wrap);
	}
	return success;
}

// The texture's GL name cast to a pointer, not an address: name 5 gives the pointer value 5, and
// null means no texture. startGrab casts it back.
const void *Canvas::getHandle() const
{
	return (const void *) (uintptr_t) texture;
}

// Makes this canvas the target, for both forms of startGrab. Extra attachments are left to them.
void Canvas::setupGrab()
{
	// Going on would push a second projection, while stopGrab pops just one.
	if (current == this)
		return;

	// The viewport is saved only when coming from the screen. Coming from another canvas, it would
	// be that canvas's size, and stopGrab would later apply it to the screen.
	if (current != nullptr)
		current->stopGrab(true);
	else
		systemViewport = gl.getViewport();

	current = this;

	gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
	gl.setViewport({ 0, 0, width, height });

	// Canvas space grows upward, so texel row 0 receives the drawing's top
	// row and a canvas drawn like an image shows upright.
	gl.pushProjection(Matrix4::ortho(0.0f, (float) width, 0.0f, (float) height));

	// ES has no switch for sRGB conversion on writes unless this extension adds it.
	if (!gl.isGLES() || GLAD_GL_EXT_sRGB_write_control)
	{
		bool srgb = getSizedFormat(format) == FORMAT_SRGB;
		if (srgb != gl.hasFramebufferSRGB())
			gl.setFramebufferSRGB(srgb);
	}
}

void Canvas::startGrab()
{
	if (!gl.isInitialized())
		return;

	setupGrab();

	// Attachments and draw buffers belong to the FBO and outlast stopGrab, so those of an earlier
	// multi-canvas grab have to be undone here. setupGrab has made sure that this FBO is the bound
	// one.
	if (!attachedCanvases.empty())
	{
		if (GLAD_GL_ES_VERSION_3_0 || !gl.isGLES())
		{
			for (size_t i = 0; i < attachedCanvases.size(); i++)
				glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + (GLenum) i, GL_TEXTURE_2D, 0, 0);
			// Draw to the first attachment again, as the others have just been detached.
			GLenum buf = GL_COLOR_ATTACHMENT0;
			glDrawBuffers(1, &buf);
		}
		attachedCanvases.clear();
	}
}

// Renders to this canvas as attachment 0 and to canvases[i] as attachment i + 1. The checks come
// before setupGrab, so an exception leaves the current target as it was.
void Canvas::startGrab(const std::vector<Canvas *> &canvases)
{
	if (!gl.isInitialized())
		return;

	// The list leaves out this canvas, hence the + 1: three listed canvases need four render
	// targets.
	if (canvases.size() > 0 && (int) canvases.size() + 1 > gl.getMaxRenderTargets())
		throw Exception("This system can't simultaneously render to %d canvases.", (int) canvases.size() + 1);

	if (canvases.size() > 0 && actualSamples > 0)
		throw Exception("Multi-canvas rendering is not supported with MSAA.");

	bool multiformatsupported = isMultiFormatMultiCanvasSupported();
	bool hasSRGB = getSizedFormat(format) == FORMAT_SRGB;

	for (Canvas *c : canvases)
	{
		if (c->getWidth() != width || c->getHeight() != height)
			throw Exception("All canvases must have the same dimensions.");
		if (c->getTextureFormat() != format && !multiformatsupported)
			throw Exception("This system doesn't support multi-canvas rendering with different canvas formats.");
		if (c->getMSAA() > 0)
			throw Exception("Multi-canvas rendering is not supported with MSAA.");
		// The switch covers the whole framebuffer, and GL converts only for attachments with an
		// sRGB format, so one such canvas is enough to turn it on.
		if (getSizedFormat(c->getTextureFormat()) == FORMAT_SRGB)
			hasSRGB = true;
	}

	setupGrab();

	// setupGrab looked at this canvas alone, or returned early, so the state is set again for the
	// whole group.
	if (!gl.isGLES() || GLAD_GL_EXT_sRGB_write_control)
	{
		if (hasSRGB != gl.hasFramebufferSRGB())
			gl.setFramebufferSRGB(hasSRGB);
	}

	// The FBO keeps its attachments between grabs, so the same canvases in the same order need no
	// new wiring.
	if (canvases == attachedCanvases)
		return;

	// The list is empty but the FBO still has extras; the single form detaches them.
	if (canvases.empty())
	{
		startGrab();
		return;
	}

	// Attachments of a longer previous list must not linger.
	for (size_t i = canvases.size(); i < attachedCanvases.size(); i++)
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + (GLenum) i, GL_TEXTURE_2D, 0, 0);

	std::vector<GLenum> drawbuffers;
	// The position in this array is the fragment output's number: output 0 goes to this canvas,
	// output 1 to canvases[0].
	drawbuffers.push_back(GL_COLOR_ATTACHMENT0);
	for (size_t i = 0; i < canvases.size(); i++)
	{
		GLuint handle = (GLuint) (uintptr_t) canvases[i]->getHandle();
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + (GLenum) i, GL_TEXTURE_2D, handle, 0);
		drawbuffers.push_back(GL_COLOR_ATTACHMENT1 + (GLenum) i);
	}
	glDrawBuffers((GLsizei) drawbuffers.size(), drawbuffers.data());

	attachedCanvases = canvases;
}

// Ends the grab and brings the texture up to date. When setupGrab switches canvases, the screen's
// framebuffer, viewport and sRGB state are not restored, because it sets its own right after.
void Canvas::stopGrab(bool switchingToOtherCanvas)
{
	if (current != this)
		return;

	if (gl.isInitialized())
	{
		// Has to happen before the canvas is drawn, since drawing samples the texture and not the
		// renderbuffer.
		resolveMSAA(false);
		gl.popProjection();
	}

	if (!switchingToOtherCanvas)
	{
		current = nullptr;
		if (gl.isInitialized())
		{
			gl.bindFramebuffer(GL_FRAMEBUFFER, gl.getDefaultFBO());
			gl.setViewport(systemViewport);

			if (!gl.isGLES() || GLAD_GL_EXT_sRGB_write_control)
			{
				if (screenHasSRGB != gl.hasFramebufferSRGB())
					gl.setFramebufferSRGB(screenHasSRGB);
			}
		}
	}
	else
		current = nullptr;
}

// Adds the depth and stencil storage the first time it is needed; later calls return at once.
bool Canvas::checkCreateStencil()
{
	if (depthStencil != 0)
		return true;
	if (!gl.isInitialized() || fbo == 0)
		return false;

	if (current != this)
		gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);

	// Stencil alone is the last resort. Core framebuffer objects take a packed buffer at one
	// combined attachment point; the packed extensions lack that point, so the same buffer is
	// attached to depth and to stencil.
	GLenum format = GL_STENCIL_INDEX8;
	std::vector<GLenum> attachments = { GL_STENCIL_ATTACHMENT };

	if (gl.isGLES3() || gl.isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object)
	{
		format = GL_DEPTH24_STENCIL8;
		attachments = { GL_DEPTH_STENCIL_ATTACHMENT };
	}
	else if (GLAD_GL_EXT_packed_depth_stencil || GLAD_GL_OES_packed_depth_stencil)
	{
		format = GL_DEPTH24_STENCIL8;
		attachments = { GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
	}

	glGenRenderbuffers(1, &depthStencil);
	glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);

	if (requestedSamples > 1)
		glRenderbufferStorageMultisample(GL_RENDERBUFFER, requestedSamples, format, width, height);
	else
		glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);

	for (GLenum attachment : attachments)
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthStencil);

	glBindRenderbuffer(GL_RENDERBUFFER, 0);

	bool success = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	if (success)
	{
		// The new buffer's contents are undefined, so stencil starts at 0 and depth at the far
		// value.
		glClearStencil(0);
		// ES offers only the float version of this call.
		if (gl.isGLES())
			glClearDepthf(1.0f);
		else
			glClearDepth(1.0);
		glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	}
	else
	{
		// Detached so that the FBO can be complete again without it; with depthStencil at 0, the
		// next call tries anew.
		for (GLenum attachment : attachments)
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
		glDeleteRenderbuffers(1, &depthStencil);
		depthStencil = 0;
	}

	bindCurrentOrScreen();
	return success;
}

// Copies the multisampled picture into the texture. False just means there was nothing to resolve,
// as for a canvas without MSAA.
bool Canvas::resolveMSAA(bool restoreprev)
{
	if (resolveFBO == 0 || msaaBuffer == 0 || !gl.isInitialized())
		return false;

	gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
	gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFBO);

	// Apple's call takes no rectangles and works from the read and draw bindings just made. A
	// multisample blit cannot scale, so its two rectangles are equal.
	if (GLAD_GL_APPLE_framebuffer_multisample)
		glResolveMultisampleFramebufferAPPLE();
	else
		glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);

	if (restoreprev)
		bindCurrentOrScreen();
	else
	{
		// Both targets must agree again before anything else binds.
		gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
	}

	return true;
}

// IEEE half precision to single.
static float halfToFloat(uint16_t h)
{
	// For 0x3C00 the sign is 0, the exponent 15 and the mantissa 0, which gives 1024 * 2^(15 - 25)
	// = 1. The 25 is the exponent bias of 15 plus the 10 mantissa bits.
	int sign = (h >> 15) & 1;
	int exponent = (h >> 10) & 0x1F;
	int mantissa = h & 0x3FF;
	float v;
	// Zero and subnormals have no implicit leading bit, so 0x0001 is 2^-24.
	if (exponent == 0)
		v = std::ldexp((float) mantissa, -24);
	else if (exponent == 31)
		v = mantissa != 0 ? NAN : INFINITY;
	else
		v = std::ldexp((float) (mantissa | 0x400), exponent - 25);
	return sign ? -v : v;
}

void Canvas::readPixels(int x, int y, int w, int h, unsigned char *dst)
{
	gl.flushBatch();
	if (!gl.isInitialized())
		throw Exception("Cannot read a canvas without a graphics context.");

	if (current == this)
		resolveMSAA(true);

	gl.bindFramebuffer(GL_FRAMEBUFFER, resolveFBO != 0 ? resolveFBO : fbo);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);

	bool floating = false;
	switch (getSizedFormat(format))
	{
	case FORMAT_RG11B10F:
	case FORMAT_R16F:
	case FORMAT_RG16F:
	case FORMAT_RGBA16F:
	case FORMAT_R32F:
	case FORMAT_RG32F:
	case FORMAT_RGBA32F:
		floating = true;
		break;
	default:
		break;
	}

	// OpenGL ES reads float buffers only as floats (bytes raise an error and
	// leave the destination untouched); desktop GL converts by itself. ES 3
	// always takes RGBA floats; ES 2 half-float buffers read in the format and
	// type the driver names (RG buffers as RG, halves as halves).
	if (floating && gl.isGLES())
	{
		GLint readformat = GL_RGBA;
		GLint readtype = GL_FLOAT;
		if (!gl.isGLES3())
		{
			glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readformat);
			glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readtype);
		}
		const GLenum halfOES = 0x8D61; // GL_HALF_FLOAT_OES
		int components = readformat == GL_RGBA ? 4 : readformat == GL_RG ? 2 : readformat == GL_RED ? 1 : 0;
		bool half = readtype == GL_HALF_FLOAT || readtype == (GLint) halfOES;
		if (components != 0 && (half || readtype == GL_FLOAT))
		{
			size_t pixels = (size_t) w * (size_t) h;
			std::vector<float> values(pixels * components);
			if (half)
			{
				std::vector<uint16_t> halves(values.size());
				glReadPixels(x, y, w, h, (GLenum) readformat, (GLenum) readtype, halves.data());
				for (size_t i = 0; i < values.size(); i++)
					values[i] = halfToFloat(halves[i]);
			}
			else
				glReadPixels(x, y, w, h, (GLenum) readformat, GL_FLOAT, values.data());

			for (size_t p = 0; p < pixels; p++)
			{
				for (int k = 0; k < 4; k++)
				{
					float v = k < components ? values[p * components + k] : (k == 3 ? 1.0f : 0.0f);
					v = v != v ? 0.0f : std::min(1.0f, std::max(0.0f, v));
					dst[p * 4 + k] = (unsigned char) std::lround(v * 255.0f);
				}
			}
			bindCurrentOrScreen();
			return;
		}
	}
	glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
	bindCurrentOrScreen();
}

bool Canvas::isSupported()
{
	return gl.isGLES() || gl.isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object || GLAD_GL_EXT_framebuffer_object;
}

// EXT_framebuffer_object alone wants the same format on all colour attachments; the core and ARB
// versions dropped that rule.
bool Canvas::isMultiFormatMultiCanvasSupported()
{
	return gl.getMaxRenderTargets() > 1 && (gl.isGLES3() || gl.isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object);
}

// The cached answers hold for the context they were tested on, so they have to go when it is
// replaced.
void Canvas::resetFormatCache()
{
	for (int i = 0; i < FORMAT_MAX_ENUM; i++)
	{
		checkedFormats[i] = false;
		supportedFormats[i] = false;
	}
}

// Works in two stages: versions and extensions rule formats out cheaply, then a 2 x 2 texture is
// attached to an FBO as a trial, once per concrete format.
bool Canvas::isFormatSupported(Format format)
{
	if (!isSupported())
		return false;

	// From here on normal and hdr share the cache entry of the format they stand for.
	format = getSizedFormat(format);

	bool supported = true;
	bool es = gl.isGLES();
	bool es3 = gl.isGLES3();

	switch (format)
	{
	case FORMAT_SRGB:
		if (es)
			supported = es3 || GLAD_GL_EXT_sRGB;
		else
			supported = gl.isDesktopGL(3, 0) || ((GLAD_GL_ARB_framebuffer_sRGB || GLAD_GL_EXT_framebuffer_sRGB)
			                                     && (gl.isDesktopGL(2, 1) || GLAD_GL_EXT_texture_sRGB));
		break;
	case FORMAT_RGB565:
		supported = es || gl.isDesktopGL(4, 2) || GLAD_GL_ARB_ES2_compatibility;
		break;
	case FORMAT_R8:
	case FORMAT_RG8:
		if (es)
			supported = es3 || GLAD_GL_EXT_texture_rg;
		else
			supported = gl.isDesktopGL(3, 0) || GLAD_GL_ARB_texture_rg;
		break;
	case FORMAT_RGBA8:
		supported = !es || es3 || GLAD_GL_OES_rgb8_rgba8 || GLAD_GL_ARM_rgba8;
		break;
	case FORMAT_RGB10A2:
		supported = !es || es3;
		break;
	case FORMAT_RG11B10F:
		supported = gl.isDesktopGL(3, 0) || GLAD_GL_EXT_packed_float || GLAD_GL_APPLE_color_buffer_packed_float;
		break;
	case FORMAT_R16F:
	case FORMAT_RG16F:
		if (es)
			supported = GLAD_GL_EXT_color_buffer_half_float && (es3 || (GLAD_GL_OES_texture_half_float && GLAD_GL_EXT_texture_rg));
		else
			supported = gl.isDesktopGL(3, 0) || (GLAD_GL_ARB_texture_float && GLAD_GL_ARB_texture_rg);
		break;
	case FORMAT_R32F:
	case FORMAT_RG32F:
		supported = gl.isDesktopGL(3, 0) || (GLAD_GL_ARB_texture_float && GLAD_GL_ARB_texture_rg);
		break;
	case FORMAT_RGBA32F:
		supported = gl.isDesktopGL(3, 0) || GLAD_GL_ARB_texture_float;
		break;
	case FORMAT_RGBA16F:
		if (es)
			supported = GLAD_GL_EXT_color_buffer_half_float && (es3 || GLAD_GL_OES_texture_half_float);
		else
			supported = gl.isDesktopGL(3, 0) || GLAD_GL_ARB_texture_float;
		break;
	case FORMAT_RGBA4:
	// No version or extension is asked for here, so the trial below decides.
	case FORMAT_RGB5A1:
	default:
		break;
	}

	if (!supported)
		return false;

	if (checkedFormats[format])
		return supportedFormats[format];

	// Whether the driver renders to it is only known by trying.
	FormatInfo info = getFormatInfo(format);

	GLuint tex = 0;
	glGenTextures(1, &tex);
	gl.bindTexture(tex);

	Texture::Filter f;
	f.min = f.mag = Texture::FILTER_NEAREST;
	gl.setTextureFilter(f);
	Texture::Wrap w;
	gl.setTextureWrap(w);

	gl.drainErrors();
	glTexImage2D(GL_TEXTURE_2D, 0, info.internal, 2, 2, 0, info.external, info.type, nullptr);
	bool uploaded = glGetError() == GL_NO_ERROR;

	// Remembered so that a query made while a canvas is grabbed does not lose its target.
	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);

	supported = uploaded && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	if (supported)
	{
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
	}

	gl.bindFramebuffer(GL_FRAMEBUFFER, (GLuint) previous);
	glDeleteFramebuffers(1, &fbo);
	gl.deleteTexture(tex);

	// Failures are remembered as well, so an unsupported format is not tried again until
	// resetFormatCache.
	checkedFormats[format] = true;
	supportedFormats[format] = supported;
	return supported;
}

bool Canvas::getConstant(const char *in, Format &out) { return formatNames.find(in, out); }
bool Canvas::getConstant(Format in, const char *&out) { return formatNames.find(in, out); }

} // opengl
} // graphics
} // voze
