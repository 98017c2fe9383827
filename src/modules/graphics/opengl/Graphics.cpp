/*
 * Turns the drawing settings a game makes into OpenGL state, and manages the context, the screen,
 * canvases and screenshots. The setters record their value in the top entry of the state stack,
 * and those with a GL side pass it on once a context is up, so setMode can replay the whole entry
 * into a new context through restoreState. Draws are batched, so code here flushes the batch
 * before changing GL state that pending draws depend on. Methods that need the screen copy the
 * list of active canvases, call setCanvas() to unbind them, and bind the copy again when done. A
 * frame ends in present, which captures, discards, swaps and paces in that order.
 */
#include "modules/graphics/opengl/Graphics.h"
#include "modules/graphics/opengl/Image.h"
#include "common/Exception.h"
#include "host/automation.h"

#include <lodepng.h>
#include <SDL.h>

#include "modules/image/Image.h"
#include "modules/image/ImageData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace voze
{
namespace graphics
{
namespace opengl
{

int Graphics::fontCount = 0;

Graphics::Graphics()
{
	gl = OpenGL();

	// The setters write to states.back(), so one entry must exist before any of them runs,
	// including those that setMode calls below. The same goes for pixelSizeStack, whose last entry
	// scale and origin change in place.
	states.reserve(10);
	states.push_back(DisplayState());
	pixelSizeStack.reserve(5);
	pixelSizeStack.push_back(1.0);

	currentWindow.set(Module::getInstance<window::Window>(M_WINDOW));

	// An unattended run that wants its last frame keeps a copy of each.
	captureOnPresent = !automation::getScreenshotFile().empty();

	// With a window already open the context can be set up at once. Otherwise the created flag
	// stays unset, and setters only record their values until setMode is called.
	if (currentWindow.get() != nullptr && currentWindow->isOpen())
	{
		int w = 0, h = 0;
		currentWindow->getPixelDimensions(w, h);
		setMode(w, h);
	}
}

Graphics::~Graphics()
{
	// Needs no GL: the pixels were copied into lastFrame when the frame was presented.
	writeLastFrame();

	// Objects may outlive the module (Lua collects in any order) and the
	// window may delete the context after this: free the GL side now, while
	// the context is surely there, so nothing calls GL without one later.
	states.clear();
	defaultFont.set(nullptr);
	// The state stack is empty by now, so nothing from here on may use states.back(). unSetMode
	// itself does not, as it stops the current canvas directly instead of calling setCanvas().
	unSetMode();


	if (Shader::defaultShader != nullptr)
	{
		Shader::defaultShader->release();
		Shader::defaultShader = nullptr;
	}
	if (Shader::defaultVideoShader != nullptr)
	{
		Shader::defaultVideoShader->release();
		Shader::defaultVideoShader = nullptr;
	}
	if (Shader::current != nullptr)
		Shader::current = nullptr;

	quadIndices.reset();
}

// Brings up GL for a window of w by h pixels and replays the recorded state into it. The order
// matters: the context comes first, then volatile objects get their GL side back, then
// restoreState binds the shaders and canvases among them. It can run again after unSetMode, and
// objects that already exist, such as quadIndices and the default shader, are kept.
bool Graphics::setMode(int w, int h)
{
	currentWindow.set(Module::getInstance<window::Window>(M_WINDOW));

	width = w;
	height = h;

	gl.initContext();
	gl.setupContext();
	// Must be set before restoreState below, because the setters skip their GL calls while it is
	// false.
	created = true;

	glEnable(GL_BLEND);
	glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);

	if (!gl.isGLES())
	{
		glEnable(GL_MULTISAMPLE);
		glEnable(GL_TEXTURE_2D);
	}

	gl.setTextureUnit(0);
	// Rows of uploaded pixels are tightly packed. GL's default of 4 would expect padding after
	// rows whose byte length is not a multiple of four.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

	// Without any sRGB support, gamma correction is switched off for the whole module. This has to
	// be settled before isGammaCorrect is read below for the canvases, the screen encoding and the
	// choice of default shader.
	bool cansRGB = gl.isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_sRGB || GLAD_GL_EXT_framebuffer_sRGB
	             || gl.isGLES3() || GLAD_GL_EXT_sRGB;
	if (cansRGB)
	{
		// OpenGL ES has no switch for sRGB writes unless the write control extension is there, so
		// the call is left out without it.
		if (!gl.isGLES() || GLAD_GL_EXT_sRGB_write_control)
			gl.setFramebufferSRGB(isGammaCorrect());
	}
	else
		setGammaCorrect(false);

	Canvas::screenHasSRGB = isGammaCorrect();
	Canvas::resetFormatCache();

	screenEncodesOnRead = false;
	if (isGammaCorrect() && gl.isGLES3())
	{
		// Starts as sRGB so that a query that fails and writes nothing leaves screenEncodesOnRead
		// false. The loop after the query throws away any error it raised, so later error checks
		// do not see it.
		GLint encoding = GL_SRGB;
		glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
		                                      &encoding);
		while (glGetError() != GL_NO_ERROR) {}
		screenEncodesOnRead = encoding == GL_LINEAR;
	}

	// Context flags can be queried from desktop GL 3.0 on, so debug mode is turned off for other
	// contexts.
	if (gl.isDesktopGL(3, 0))
	{
		GLint flags = 0;
		glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
		gl.setDebug((flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0);
	}
	else
		gl.setDebug(false);

	if (!Volatile::loadAll())
		printf("Could not reload all volatile objects.\n");

	if (!quadIndices)
	{
		try
		{
			quadIndices.reset(new QuadIndices(20));
		}
		catch (std::exception &)
		{
			// Drawing that batches quads reports its own error later.
		}
	}

	setViewportSize(width, height);

	restoreState(states.back());

	// Back to a single entry, while stackTypes keeps its length. This is why pop checks the size
	// of pixelSizeStack before removing from it.
	pixelSizeStack.clear();
	pixelSizeStack.reserve(5);
	pixelSizeStack.push_back(1.0);

	checkSetDefaultShader();

	return true;
}

// Makes the default shader if there is none yet and attaches it if no shader is current. Calling
// it repeatedly does no harm: an existing default shader is kept and a current shader is not
// replaced. A failure to build is printed, not thrown.
void Graphics::checkSetDefaultShader()
{
	if (!created)
		return;

	// The default sources are indexed by renderer and then by gamma mode: desktop GL without gamma
	// correction is [0][0], OpenGL ES with it is [1][1].
	int renderer = gl.isGLES() ? 1 : 0;
	int gamma = isGammaCorrect() ? 1 : 0;

	try
	{
		if (Shader::defaultShader == nullptr)
		{
			const Shader::ShaderSource &code = Shader::defaultCode[renderer][gamma];
			if (!code.vertex.empty() && !code.pixel.empty())
				Shader::defaultShader = new Shader(code, true);
		}
		// The video shader waits for the first video drawn
		// (Shader::getDefaultVideoShader).
	}
	catch (const std::exception &e)
	{
		printf("Could not create the default shaders: %s\n", e.what());
	}

	if (Shader::current == nullptr && Shader::defaultShader != nullptr)
		Shader::defaultShader->attach();
}

void Graphics::createDefaultShaders()
{
	checkSetDefaultShader();
}

// Takes the context down but leaves the state stack alone, so the next setMode can restore the
// same colours, shader and canvases. The batch, canvas, fence and volatile objects are dealt with
// before deInitContext because they need the context. A second call returns at once.
void Graphics::unSetMode()
{
	if (!created)
		return;

	// GL objects go; what they were made from stays for the next context.
	gl.flushBatch();
	// Not setCanvas(), which would also empty the recorded canvas list that the next setMode binds
	// again.
	if (Canvas::current != nullptr)
		Canvas::current->stopGrab();

	dropFrameFence();
	Volatile::unloadAll();
	gl.deInitContext();
	created = false;
}

// Sets the size of the screen, not of a canvas. Without a context only the size is stored.
void Graphics::setViewportSize(int w, int h)
{
	width = w;
	height = h;

	if (!created)
		return;

	// A copy, since setCanvas() clears the list in the state. The viewport and projection below
	// are meant for the screen, so no canvas may be bound while they are set.
	std::vector<StrongRef<Canvas>> canvases = states.back().canvases;
	setCanvas();

	gl.setViewport({ 0, 0, width, height });
	Canvas::systemViewport = gl.getViewport();

	// Bottom is the height and top is 0, so y grows downwards: in an 800 by 600 window, (0, 0) is
	// the top left corner and (800, 600) the bottom right.
	gl.setProjection(Matrix4::ortho(0.0f, (float) width, (float) height, 0.0f));

	setCanvas(canvases);
}

void Graphics::setActive(bool enable)
{
	// Only the change from active to inactive waits for the GPU, so that no submitted work is left
	// running once the call returns.
	if (!enable && created && active)
	{
		gl.flushBatch();
		glFinish();
	}
	active = enable;
}

bool Graphics::isActive() const
{
	return active && created && currentWindow.get() != nullptr && currentWindow->isOpen();
}

// Applies every setting of s without comparing it to the current one, which a new context needs
// because its GL state matches nothing recorded. s may be states.back() itself, as in setMode;
// each setter then writes back the value it was given.
void Graphics::restoreState(const DisplayState &s)
{
	setColor(s.color);
	setBackgroundColor(s.backgroundColor);

	try
	{
		// A mode recorded before there was a context was not checked against the driver, so it can
		// be refused here. Plain alpha blending then takes its place.
		setBlendMode(s.blendMode, s.blendAlphaMode);
	}
	catch (const std::exception &)
	{
		setBlendMode(BLEND_ALPHA, BLENDALPHA_MULTIPLY);
	}

	setLineWidth(s.lineWidth);
	setLineStyle(s.lineStyle);
	setLineJoin(s.lineJoin);

	setPointSize(s.pointSize);

	if (s.scissor)
		setScissor(s.scissorRect.x, s.scissorRect.y, s.scissorRect.w, s.scissorRect.h);
	else
		setScissor();

	setFont(s.font.get());
	setShader(s.shader.get());
	setCanvas(s.canvases);

	// After the canvases: a canvas's stencil buffer is made on demand.
	setStencilTest(s.stencilCompare, s.stencilTestValue);

	setColorMask(s.colorMask);
	setWireframe(s.wireframe);

	setDefaultFilter(s.defaultFilter);
	setDefaultMipmapFilter(s.defaultMipmapFilter, s.defaultMipmapSharpness);
}

// The cheaper form used by pop: GL is taken to match states.back(), so most settings that touch GL
// are passed on only when they differ. cur is a reference to the live entry and changes as the
// setters run, so each comparison has to come before its own setter.
void Graphics::restoreStateChecked(const DisplayState &s)
{
	const DisplayState &cur = states.back();

	if (s.color != cur.color)
		setColor(s.color);

	setBackgroundColor(s.backgroundColor);

	if (s.blendMode != cur.blendMode || s.blendAlphaMode != cur.blendAlphaMode)
	{
		try
		{
			setBlendMode(s.blendMode, s.blendAlphaMode);
		}
		catch (const std::exception &)
		{
		}
	}

	setLineWidth(s.lineWidth);
	setLineStyle(s.lineStyle);
	setLineJoin(s.lineJoin);

	if (s.pointSize != cur.pointSize)
		setPointSize(s.pointSize);

	if (s.scissor != cur.scissor || (s.scissor && s.scissorRect != cur.scissorRect))
	{
		if (s.scissor)
			setScissor(s.scissorRect.x, s.scissorRect.y, s.scissorRect.w, s.scissorRect.h);
		else
			setScissor();
	}

	setFont(s.font.get());
	setShader(s.shader.get());

	// Canvases are compared by identity and order: the same two canvases in swapped order count as
	// a change, since the first is the one that starts the grab.
	bool canvaseschanged = s.canvases.size() != cur.canvases.size();
	for (size_t i = 0; !canvaseschanged && i < s.canvases.size(); i++)
		canvaseschanged = s.canvases[i].get() != cur.canvases[i].get();
	if (canvaseschanged)
		setCanvas(s.canvases);

	if (s.stencilCompare != cur.stencilCompare || s.stencilTestValue != cur.stencilTestValue)
		setStencilTest(s.stencilCompare, s.stencilTestValue);

	if (s.colorMask != cur.colorMask)
		setColorMask(s.colorMask);

	if (s.wireframe != cur.wireframe)
		setWireframe(s.wireframe);

	setDefaultFilter(s.defaultFilter);
	setDefaultMipmapFilter(s.defaultMipmapFilter, s.defaultMipmapSharpness);
}

void Graphics::reset()
{
	DisplayState s;
	// Has to come first. While stencil writing is on, setColorMask and applyStencilTest record or
	// skip without touching GL, so restoreState would leave colour writes off.
	stopDrawToStencilBuffer();
	restoreState(s);
	origin();
}

void Graphics::clear(Colorf c)
{
	if (!created)
		return;

	// Components come in as 0 to 255 and GL takes 0 to 1, so 51 becomes 0.2 before gamma
	// correction.
	Colorf nc(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
	gammaCorrectColor(nc);

	gl.flushBatch();
	glClearColor(nc.r, nc.g, nc.b, nc.a);
	glClearStencil(0);
	if (gl.isGLES())
		glClearDepthf(1.0f);
	else
		glClearDepth(1.0);
	// GL applies the scissor and the colour mask to a clear, so only the scissored part of the
	// current target is cleared while a scissor is set.
	glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Clears each active canvas with its own colour, and skips those whose entry is not enabled. An
// empty list does nothing. A wrong number of colours throws before the check for a context, so the
// mistake shows even without a window.
void Graphics::clear(const std::vector<OptionalColorf> &colors)
{
	if (colors.empty())
		return;

	size_t numcanvases = states.back().canvases.size();

	if (numcanvases > 0 && colors.size() != numcanvases)
		throw Exception("Number of clear colors must match the number of active canvases (%ld)", (long) numcanvases);

	if (!created)
		return;

	// With the screen or one canvas only colors[0] counts, so three colours given for the screen
	// use just the first. If that one is disabled nothing is cleared, stencil and depth included.
	if (numcanvases <= 1)
	{
		if (colors[0].enabled)
			clear(colors[0].c);
		return;
	}

	bool drawbuffersmodified = false;
	gl.flushBatch();

	for (size_t i = 0; i < colors.size(); i++)
	{
		if (!colors[i].enabled)
			continue;

		Colorf c = colors[i].c;
		// Alpha stays as scaled here: only red, green and blue are taken from the gamma corrected
		// copy below.
		GLfloat cf[4] = { c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f };
		Colorf linear(cf[0], cf[1], cf[2], cf[3]);
		gammaCorrectColor(linear);
		cf[0] = linear.r;
		cf[1] = linear.g;
		cf[2] = linear.b;

		if (gl.isDesktopGL(3, 0) || gl.isGLES3())
			glClearBufferfv(GL_COLOR, (GLint) i, cf);
		else
		{
			// Without glClearBufferfv, drawing is pointed at one attachment at a time and an
			// ordinary clear then reaches only that one.
			GLenum buf = GL_COLOR_ATTACHMENT0 + (GLenum) i;
			glDrawBuffers(1, &buf);
			glClearColor(cf[0], cf[1], cf[2], cf[3]);
			glClear(GL_COLOR_BUFFER_BIT);
			drawbuffersmodified = true;
		}
	}

	glClearStencil(0);
	if (gl.isGLES())
		glClearDepthf(1.0f);
	else
		glClearDepth(1.0);
	glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// The fallback above left a single attachment selected. Without this, later draws would reach
	// only the last canvas cleared and not the full set.
	if (drawbuffersmodified)
	{
		std::vector<GLenum> bufs;
		for (size_t i = 0; i < numcanvases; i++)
			bufs.push_back(GL_COLOR_ATTACHMENT0 + (GLenum) i);
		glDrawBuffers((GLsizei) bufs.size(), bufs.data());
	}
}

// Tells the driver that the named buffers' contents are no longer needed, so it may skip storing
// them. It is only a hint: where the driver has no such call, nothing happens.
void Graphics::discard(const std::vector<bool> &colorbuffers, bool depthstencil)
{
	if (!created)
		return;

	if (!(gl.isDesktopGL(4, 3) || GLAD_GL_ARB_invalidate_subdata || gl.isGLES3() || GLAD_GL_EXT_discard_framebuffer))
		return;

	gl.flushBatch();
	std::vector<GLenum> attachments;
	attachments.reserve(colorbuffers.size() + 2);

	// GL names the buffers of framebuffer 0 differently from those of a framebuffer object. The
	// screen can also be an object, when the default framebuffer is not 0, and then the attachment
	// names are the right ones.
	bool usingdefaultfbo = states.back().canvases.empty() && gl.getDefaultFBO() == 0;

	if (usingdefaultfbo)
	{
		if (!colorbuffers.empty() && colorbuffers[0])
			attachments.push_back(GL_COLOR);
		if (depthstencil)
		{
			attachments.push_back(GL_STENCIL);
			attachments.push_back(GL_DEPTH);
		}
	}
	else
	{
		// The screen counts as one target. Flags beyond the number of targets are ignored, so
		// {true, true, true} with two canvases discards two.
		int rendertargetcount = std::max((int) states.back().canvases.size(), 1);
		for (int i = 0; i < (int) colorbuffers.size(); i++)
		{
			if (colorbuffers[i] && i < rendertargetcount)
				attachments.push_back(GL_COLOR_ATTACHMENT0 + i);
		}
		if (depthstencil)
		{
			attachments.push_back(GL_STENCIL_ATTACHMENT);
			attachments.push_back(GL_DEPTH_ATTACHMENT);
		}
	}

	if (attachments.empty())
		return;

	if (gl.isDesktopGL(4, 3) || GLAD_GL_ARB_invalidate_subdata || gl.isGLES3())
		glInvalidateFramebuffer(GL_FRAMEBUFFER, (GLsizei) attachments.size(), attachments.data());
	else if (GLAD_GL_EXT_discard_framebuffer)
		glDiscardFramebufferEXT(GL_FRAMEBUFFER, (GLsizei) attachments.size(), attachments.data());
}

// Shows the finished frame, then rebinds whatever canvases were active so the game does not notice
// the switch. Does nothing without an open window or while inactive.
void Graphics::present()
{
	if (!isActive())
		return;

	gl.flushBatch();
	std::vector<StrongRef<Canvas>> canvases = states.back().canvases;
	setCanvas();

	// Frames an unattended run asked for by number are written as they pass.
	std::vector<std::string> shots = automation::takeFrameScreenshots();
	// Read before the discard and the swap, since the back buffer's contents are undefined after a
	// swap. All files asked for in this frame are written from the one capture.
	if (captureOnPresent || !shots.empty())
		captureFrame();
	for (const std::string &file : shots)
		writeFrame(file);

	// Tile-based GPUs need not store stencil and depth contents.
	discard({}, true);

	currentWindow->swapBuffers();

	const char *driver = SDL_GetCurrentVideoDriver();
	if (automation::isHeadless() || (driver != nullptr && strcmp(driver, "offscreen") == 0))
		paceOffscreenFrame();

	// Once the first frame is shown, and the game's load has made its
	// shaders, the compiler's working memory goes back (see
	// Shader::releaseCompiler); a shader made later builds it again. The
	// default program is made by the first draw, which may come frames
	// later: the first frame after the first that compiled anything
	// releases it once more, so a game that waits to draw does not keep it.
	int compiles = Shader::getCompileCount();
	// For example, if nothing is compiled by frame 1, that frame releases with a count of 0. If
	// the first shader comes in frame 4, the count 1 is above 0, so it releases a second time and
	// sets releasedAfterCompile. Later compiles then trigger no further release.
	if (!compilerReleased || (!releasedAfterCompile && compiles > compilesAtRelease))
	{
		compilerReleased = true;
		releasedAfterCompile = compiles > 0;
		compilesAtRelease = compiles;
		Shader::releaseCompiler();
	}

	setCanvas(canvases);

	// Last, so that the canvas rebinding above is not carried into the next frame's counts.
	gl.resetFrameStats();
}

void Graphics::paceOffscreenFrame()
{
	// A headless run draws into an offscreen surface whose swap does nothing:
	// the driver would neither submit the frame's work nor hold the game back.
	// Objects released since the last frame (textures, buffers) would wait in
	// its queue, and a threaded rasterizer (llvmpipe) would let the game run
	// dozens of frames ahead, so memory would depend on how busy the machine
	// is. Like a swap chain, a frame is submitted and then waits for the one
	// before it to be drawn: at most two frames in flight.
	if (!(gl.isGLES3() || gl.isDesktopGL(3, 2)))
	{
		// Fence sync objects need OpenGL ES 3 or desktop GL 3.2. Older contexts wait for all work
		// instead, which leaves no frame in flight.
		glFinish();
		return;
	}
	// The new fence replaces the old one before the wait, so the wait is for the previous frame
	// and not this one. The first frame has no predecessor and does not wait.
	GLsync previous = frameFence;
	frameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	glFlush();
	if (previous != nullptr)
	{
		// Bounded, so that a stuck driver slows the run down instead of
		// stopping it.
		glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 5000000000ull);
		glDeleteSync(previous);
	}
}

// A fence belongs to its context, so unSetMode calls this before the context goes. The null left
// behind makes the next frame start without a predecessor.
void Graphics::dropFrameFence()
{
	if (frameFence != nullptr)
		glDeleteSync(frameFence);
	frameFence = nullptr;
}

// Encodes linear colour bytes read from the screen, in place, when the context was found to hand
// them out linear. Otherwise the pixels are left as they are. Alpha is not touched.
void Graphics::encodeScreenPixels(unsigned char *rgba, size_t size) const
{
	if (!screenEncodesOnRead)
		return;
	// Built once, on first use. A byte has only 256 values, so one lookup per channel replaces a
	// power computation for each pixel.
	static const std::array<unsigned char, 256> table = [] {
		std::array<unsigned char, 256> t {};
		for (int i = 0; i < 256; i++)
			t[i] = (unsigned char) std::lround(std::min(1.0f, std::max(0.0f, linearToGamma(i / 255.0f))) * 255.0f);
		return t;
	}();
	for (size_t i = 0; i + 3 < size; i += 4)
	{
		rgba[i] = table[rgba[i]];
		rgba[i + 1] = table[rgba[i + 1]];
		rgba[i + 2] = table[rgba[i + 2]];
	}
}

// Copies the back buffer into lastFrame as opaque RGBA rows from top to bottom. The screen must be
// bound, which present sees to. With a zero or negative size the previous capture stays.
void Graphics::captureFrame()
{
	size_t rowsize = (size_t) width * 4;
	size_t size = rowsize * (size_t) height;
	if (width <= 0 || height <= 0)
		return;

	lastFrame.resize(size);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, lastFrame.data());
	encodeScreenPixels(lastFrame.data(), size);
	// Starts at 3, the alpha byte of the first pixel, and steps by one pixel. Whatever alpha the
	// game left in the back buffer would otherwise make the picture see-through.
	for (size_t i = 3; i < size; i += 4)
		lastFrame[i] = 255;
	flipRows(lastFrame.data(), width, height);
	lastFrameWidth = width;
	lastFrameHeight = height;
}

// Run by the destructor. captureOnPresent was decided in the constructor, so a file name that only
// appears later writes nothing here.
void Graphics::writeLastFrame()
{
	std::string file = automation::getScreenshotFile();
	if (file.empty() || !captureOnPresent)
		return;

	if (lastFrame.empty())
	{
		fprintf(stderr, "No frame was presented; no screenshot written to %s\n", file.c_str());
		return;
	}
	writeFrame(file);
}

// Writes the latest capture, so captureFrame must have run first. A failed write is reported on
// stderr and does not stop the run.
void Graphics::writeFrame(const std::string &file) const
{
	unsigned error = lodepng_encode32_file(file.c_str(), lastFrame.data(), (unsigned) lastFrameWidth,
	                                       (unsigned) lastFrameHeight);
	if (error != 0)
		fprintf(stderr, "Could not write the screenshot %s: %s\n", file.c_str(), lodepng_error_text(error));
}

// Swaps rows from the outside in, through a buffer of one row. With h = 5, rows 0 and 4 and then 1
// and 3 change places, and row 2 stays.
void Graphics::flipRows(unsigned char *pixels, int w, int h)
{
	size_t rowsize = (size_t) w * 4;
	std::vector<unsigned char> row(rowsize);
	for (int y = 0; y < h / 2; y++)
	{
		unsigned char *top = pixels + (size_t) y * rowsize;
		unsigned char *bottom = pixels + (size_t) (h - 1 - y) * rowsize;
		memcpy(row.data(), top, rowsize);
		memcpy(top, bottom, rowsize);
		memcpy(bottom, row.data(), rowsize);
	}
}

void Graphics::setColor(const Colorf &c)
{
	states.back().color = c;

	if (!created)
		return;

	Colorf nc(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
	gammaCorrectColor(nc);

	// Whole numbers without gamma correction are exactly what 8-bit vertex
	// colours give the shader, so batched draws can carry them in bytes.
	uint8_t bytes[4];
	bool exact = !isGammaCorrect();
	const float comps[4] = { c.r, c.g, c.b, c.a };
	for (int i = 0; i < 4 && exact; i++)
	{
		// The range is tested before the cast, since converting a float outside the int range is
		// undefined. 255 and 128 pass; 127.5, 256 and -1 do not, and the first that fails ends the
		// loop with no bytes passed on.
		exact = comps[i] >= 0.0f && comps[i] <= 255.0f && comps[i] == (float) (int) comps[i];
		if (exact)
			bytes[i] = (uint8_t) comps[i];
	}
	gl.setConstantColor(nc.r, nc.g, nc.b, nc.a, exact ? bytes : nullptr);
}

void Graphics::setBackgroundColor(const Colorf &c)
{
	states.back().backgroundColor = c;
}

void Graphics::setColorMask(ColorMask mask)
{
	// While the stencil buffer is being drawn to, colour writes must stay off. The mask is only
	// recorded then, and stopDrawToStencilBuffer applies it.
	if (created && !writingToStencil)
	{
		if (mask != states.back().colorMask)
			gl.flushBatch();
		glColorMask(mask.r, mask.g, mask.b, mask.a);
	}
	states.back().colorMask = mask;
}

// Maps a blend mode and alpha mode to a GL equation and factors. Both checks come before any GL
// call or state write, so a throw leaves the old blending in place.
void Graphics::setBlendMode(BlendMode mode, BlendAlpha alphamode)
{
	if (mode == BLEND_LIGHTEN || mode == BLEND_DARKEN)
	{
		// Driver support can only be asked with a context. Without one the mode is accepted, and
		// restoreState deals with a refusal later.
		if (created && !isSupported(FEATURE_LIGHTEN))
			throw Exception("The 'lighten' and 'darken' blend modes are not supported on this system.");
		if (alphamode != BLENDALPHA_PREMULTIPLIED)
		{
			const char *modestr = "unknown";
			getConstant(mode, modestr);
			throw Exception("The '%s' blend mode must be used with premultiplied alpha.", modestr);
		}
	}

	GLenum func = GL_FUNC_ADD;
	GLenum srcRGB = GL_ONE;
	GLenum srcA = GL_ONE;
	GLenum dstRGB = GL_ZERO;
	GLenum dstA = GL_ZERO;

	switch (mode)
	{
	// With straight alpha the colour factor becomes the source alpha further down, but the alpha
	// factor stays one. A source alpha of 0.5 over an opaque target gives 0.5 + 1 * 0.5 = 1, so
	// the target stays opaque.
	case BLEND_ALPHA:
		srcRGB = srcA = GL_ONE;
		dstRGB = dstA = GL_ONE_MINUS_SRC_ALPHA;
		break;
	case BLEND_MULTIPLY:
		srcRGB = srcA = GL_DST_COLOR;
		dstRGB = dstA = GL_ZERO;
		break;
	case BLEND_SUBTRACT:
		// Reverse subtract computes target minus source. The alpha factors of zero and one keep
		// the target's alpha, as in the add mode.
		func = GL_FUNC_REVERSE_SUBTRACT;
		srcRGB = GL_ONE;
		srcA = GL_ZERO;
		dstRGB = dstA = GL_ONE;
		break;
	case BLEND_ADD:
		srcRGB = GL_ONE;
		srcA = GL_ZERO;
		dstRGB = dstA = GL_ONE;
		break;
	// GL ignores the blend factors for max and min, so alpha could not be multiplied in here. That
	// is why these modes insist on premultiplied alpha above.
	case BLEND_LIGHTEN:
		func = GL_MAX;
		break;
	case BLEND_DARKEN:
		func = GL_MIN;
		break;
	case BLEND_SCREEN:
		srcRGB = srcA = GL_ONE;
		dstRGB = dstA = GL_ONE_MINUS_SRC_COLOR;
		break;
	case BLEND_REPLACE:
	default:
		srcRGB = srcA = GL_ONE;
		dstRGB = dstA = GL_ZERO;
		break;
	}

	// Straight alpha: the source colour is multiplied by its alpha here.
	if (srcRGB == GL_ONE && alphamode == BLENDALPHA_MULTIPLY)
		srcRGB = GL_SRC_ALPHA;

	if (created)
	{
		if (mode != states.back().blendMode || alphamode != states.back().blendAlphaMode)
			gl.flushBatch();
		glBlendEquation(func);
		glBlendFuncSeparate(srcRGB, dstRGB, srcA, dstA);
	}

	states.back().blendMode = mode;
	states.back().blendAlphaMode = alphamode;
}

Graphics::BlendMode Graphics::getBlendMode(BlendAlpha &alphamode) const
{
	alphamode = states.back().blendAlphaMode;
	return states.back().blendMode;
}

// The filter lives in two places: Texture holds the value in use, and the state entry holds it for
// pop to bring back. Both must be set together.
void Graphics::setDefaultFilter(const Texture::Filter &f)
{
	Texture::setDefaultFilter(f);
	states.back().defaultFilter = f;
}

const Texture::Filter &Graphics::getDefaultFilter() const
{
	return Texture::getDefaultFilter();
}

void Graphics::setDefaultMipmapFilter(Texture::FilterMode filter, float sharpness)
{
	Image::setDefaultMipmapFilter(filter);
	Image::setDefaultMipmapSharpness(sharpness);

	states.back().defaultMipmapFilter = filter;
	states.back().defaultMipmapSharpness = sharpness;
}

void Graphics::getDefaultMipmapFilter(Texture::FilterMode *filter, float *sharpness) const
{
	*filter = Image::getDefaultMipmapFilter();
	*sharpness = Image::getDefaultMipmapSharpness();
}

void Graphics::setLineWidth(float w)
{
	states.back().lineWidth = w;
}

void Graphics::setLineStyle(LineStyle style)
{
	states.back().lineStyle = style;
}

void Graphics::setLineJoin(LineJoin join)
{
	states.back().lineJoin = join;
}

void Graphics::setPointSize(float size)
{
	if (created)
		gl.setPointSize(size);
	states.back().pointSize = size;
}

void Graphics::setWireframe(bool enable)
{
	// OpenGL ES has no polygon mode; the flag stays off there.
	if (created && gl.isGLES())
		enable = false;
	if (!created)
	{
		// Whether this is OpenGL ES is not known yet, so the wish is stored. restoreState calls
		// again once there is a context, and the flag is dropped then if need be.
		states.back().wireframe = enable;
		return;
	}
	if (!gl.isGLES())
	{
		if (enable != states.back().wireframe)
			gl.flushBatch();
		glPolygonMode(GL_FRONT_AND_BACK, enable ? GL_LINE : GL_FILL);
	}
	states.back().wireframe = enable;
}

// Callers must update the state only afterwards, because the old scissor flag decides about the
// flush: draws batched without a scissor must go out before the test is turned on.
void Graphics::applyScissor(const OpenGL::Viewport &rect)
{
	if (!created)
		return;
	if (!states.back().scissor)
		gl.flushBatch();
	glEnable(GL_SCISSOR_TEST);
	gl.setScissor(rect);
}

void Graphics::setScissor(int x, int y, int w, int h)
{
	OpenGL::Viewport rect = { x, y, w, h };
	applyScissor(rect);

	states.back().scissor = true;
	states.back().scissorRect = rect;
}

// Narrows the current scissor to its overlap with the given rectangle. With 10, 10, 100, 100 set,
// passing 50, 60, 100, 20 gives x = 50, y = 60, width min(150, 110) - 50 = 60 and height min(80,
// 110) - 60 = 20.
void Graphics::intersectScissor(int x, int y, int w, int h)
{
	const DisplayState &s = states.back();

	// With no scissor set, the start is a rectangle from 0, 0 of the largest int size, so only
	// negative positions are cut: x = -5 with width 20 becomes x = 0 with width 15.
	int64_t cx = 0, cy = 0;
	int64_t cw = std::numeric_limits<int>::max(), ch = std::numeric_limits<int>::max();
	if (s.scissor)
	{
		cx = s.scissorRect.x;
		cy = s.scissorRect.y;
		cw = s.scissorRect.w;
		ch = s.scissorRect.h;
	}

	// In 64 bits: the unbounded rectangle's far edge overflows an int.
	int64_t nx = std::max((int64_t) x, cx);
	int64_t ny = std::max((int64_t) y, cy);
	// Rectangles that do not overlap would give a negative size, which GL rejects. Zero instead
	// means nothing is drawn.
	int64_t nw = std::max((int64_t) 0, std::min((int64_t) x + w, cx + cw) - nx);
	int64_t nh = std::max((int64_t) 0, std::min((int64_t) y + h, cy + ch) - ny);

	setScissor((int) nx, (int) ny, (int) nw, (int) nh);
}

void Graphics::setScissor()
{
	if (created)
	{
		if (states.back().scissor)
			gl.flushBatch();
		glDisable(GL_SCISSOR_TEST);
	}
	// The rectangle is left as it was, so getScissor can still fill in old values. Its return
	// value tells whether they are in force.
	states.back().scissor = false;
}

bool Graphics::getScissor(int &x, int &y, int &w, int &h) const
{
	const DisplayState &s = states.back();
	x = s.scissorRect.x;
	y = s.scissorRect.y;
	w = s.scissorRect.w;
	h = s.scissorRect.h;
	return s.scissor;
}

// Sends the following draws to the stencil buffer instead of the colour buffers, until
// stopDrawToStencilBuffer. The flag is set even without a context.
void Graphics::drawToStencilBuffer(StencilAction action, int value)
{
	writingToStencil = true;

	if (!created)
		return;

	gl.flushBatch();
	if (Canvas::current != nullptr)
		Canvas::current->checkCreateStencil();

	// Goes straight to GL and not through setColorMask, so the mask in the state survives for
	// stopDrawToStencilBuffer to put back.
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

	glEnable(GL_STENCIL_TEST);
	// Every fragment passes, so the shape drawn decides where the stencil changes. The value
	// matters only for the replace action.
	glStencilFunc(GL_ALWAYS, value, 0xFFFFFFFF);

	GLenum glaction = GL_REPLACE;
	switch (action)
	{
	case STENCIL_REPLACE:
	default:
		glaction = GL_REPLACE;
		break;
	// Increment and decrement stop at the ends of the range, while the wrap forms below go round:
	// in an 8-bit buffer, 255 incremented stays 255 or becomes 0.
	case STENCIL_INCREMENT:
		glaction = GL_INCR;
		break;
	case STENCIL_DECREMENT:
		glaction = GL_DECR;
		break;
	case STENCIL_INCREMENT_WRAP:
		glaction = GL_INCR_WRAP;
		break;
	case STENCIL_DECREMENT_WRAP:
		glaction = GL_DECR_WRAP;
		break;
	case STENCIL_INVERT:
		glaction = GL_INVERT;
		break;
	}

	glStencilOp(GL_KEEP, GL_KEEP, glaction);
}

void Graphics::stopDrawToStencilBuffer()
{
	if (!writingToStencil)
		return;

	// Cleared before the two calls below, which both leave GL alone while it is set. The flush
	// sends the pending stencil shapes out while colour writes are still off.
	writingToStencil = false;
	gl.flushBatch();

	const DisplayState &state = states.back();
	setColorMask(state.colorMask);
	applyStencilTest(state.stencilCompare, state.stencilTestValue);
}

void Graphics::applyStencilTest(CompareMode compare, int value)
{
	if (created && !writingToStencil)
		gl.flushBatch();
	if (!created || writingToStencil)
		return;

	// A test that always passes is the same as none, so it is turned off and the canvas needs no
	// stencil buffer made for it.
	if (compare == COMPARE_ALWAYS)
	{
		glDisable(GL_STENCIL_TEST);
		return;
	}

	if (Canvas::current != nullptr)
		Canvas::current->checkCreateStencil();

	// GL compares the reference value against the stored one, so the named
	// comparison ("stored is greater") is GL's mirror image.
	GLenum glcompare = GL_ALWAYS;
	switch (compare)
	{
	case COMPARE_LESS:
		glcompare = GL_GREATER;
		break;
	case COMPARE_LEQUAL:
		glcompare = GL_GEQUAL;
		break;
	case COMPARE_EQUAL:
		glcompare = GL_EQUAL;
		break;
	case COMPARE_GEQUAL:
		glcompare = GL_LEQUAL;
		break;
	// With a value of 1 this should pass where the buffer holds more than 1. For a stored 3,
	// GL_LESS checks 1 < 3 and passes.
	case COMPARE_GREATER:
		glcompare = GL_LESS;
		break;
	case COMPARE_NOTEQUAL:
		glcompare = GL_NOTEQUAL;
		break;
	case COMPARE_ALWAYS:
	default:
		glcompare = GL_ALWAYS;
		break;
	}

	glEnable(GL_STENCIL_TEST);
	glStencilFunc(glcompare, value, 0xFFFFFFFF);
	// Testing must not change the buffer, so the action left by drawToStencilBuffer is replaced
	// with keep.
	glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void Graphics::setStencilTest(CompareMode compare, int value)
{
	// Recorded first, so a test set while stencil writing is on, or before there is a context, is
	// applied later from the state.
	states.back().stencilCompare = compare;
	states.back().stencilTestValue = value;
	applyStencilTest(compare, value);
}

void Graphics::setStencilTest()
{
	setStencilTest(COMPARE_ALWAYS, 0);
}

void Graphics::getStencilTest(CompareMode &compare, int &value) const
{
	compare = states.back().stencilCompare;
	value = states.back().stencilTestValue;
}

void Graphics::clearStencil()
{
	if (!created)
		return;
	gl.flushBatch();
	glClearStencil(0);
	if (gl.isGLES())
		glClearDepthf(1.0f);
	else
		glClearDepth(1.0);
	// Depth is cleared along with the stencil. Colour is left alone.
	glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Graphics::setFont(Object *font)
{
	states.back().font.set(font);
}

void Graphics::setShader(Shader *shader)
{
	if (shader == nullptr)
	{
		setShader();
		return;
	}

	// Attached before it is recorded, so if attaching throws, the state still names the previous
	// shader.
	shader->attach();
	states.back().shader.set(shader);
}

void Graphics::setShader()
{
	Shader::detach();
	states.back().shader.set(nullptr);
}

void Graphics::setCanvas(Canvas *canvas)
{
	if (canvas == nullptr)
	{
		setCanvas();
		return;
	}

	std::vector<StrongRef<Canvas>> canvases;
	canvases.push_back(canvas);
	setCanvas(canvases);
}

void Graphics::setCanvas(const std::vector<Canvas *> &canvases)
{
	std::vector<StrongRef<Canvas>> refs;
	refs.reserve(canvases.size());
	for (Canvas *c : canvases)
		refs.push_back(c);
	setCanvas(refs);
}

// The other overloads that take canvases end up here. The first canvas starts the grab and gets
// the rest as extra attachments; the state holds a reference to each, so none can go away while it
// is a target.
void Graphics::setCanvas(const std::vector<StrongRef<Canvas>> &canvases)
{
	if (canvases.empty())
	{
		setCanvas();
		return;
	}

	if (created)
	{
		if (canvases.size() == 1)
			canvases[0]->startGrab();
		else
		{
			std::vector<Canvas *> attached;
			for (size_t i = 1; i < canvases.size(); i++)
				attached.push_back(canvases[i].get());
			canvases[0]->startGrab(attached);
		}
	}

	// Also done without a context, so that restoreState can bind the canvases when setMode runs.
	states.back().canvases = canvases;
}

void Graphics::setCanvas()
{
	if (Canvas::current != nullptr)
		Canvas::current->stopGrab();
	states.back().canvases.clear();
}

// The pointers are borrowed: the references stay with the state, and a caller that wants to keep a
// canvas must retain it.
std::vector<Canvas *> Graphics::getCanvas() const
{
	std::vector<Canvas *> canvases;
	for (const StrongRef<Canvas> &c : states.back().canvases)
		canvases.push_back(c.get());
	return canvases;
}

// Saves the transform and, for STACK_ALL, the whole display state. The depth check comes before
// any change, so a throw leaves the stacks matching each other.
void Graphics::push(StackType type)
{
	if (stackTypes.size() == (size_t) MAX_USER_STACK_DEPTH)
		throw Exception("Maximum stack depth reached (more pushes than pops?)");

	gl.pushTransform();
	pixelSizeStack.push_back(pixelSizeStack.back());

	if (type == STACK_ALL)
		states.push_back(states.back());

	stackTypes.push_back(type);
}

void Graphics::pop()
{
	if (stackTypes.size() < 1)
		throw Exception("Minimum stack depth reached (more pops than pushes?)");

	gl.popTransform();
	if (pixelSizeStack.size() > 1)
		pixelSizeStack.pop_back();

	if (stackTypes.back() == STACK_ALL)
	{
		// The popped entry still describes what GL has now, so it must stay on top while
		// restoreStateChecked compares against it. The setters write into that entry, which is
		// then thrown away. A STACK_ALL push added an entry, so there are at least two here.
		DisplayState &newstate = states[states.size() - 2];
		restoreStateChecked(newstate);
		// The state below is now current; drop the popped one.
		states.pop_back();
	}

	stackTypes.pop_back();
}

void Graphics::rotate(float r)
{
	gl.editTransform().rotate(r);
}

void Graphics::scale(float x, float y)
{
	gl.editTransform().scale(x, y);
	// Tracks the size of one screen pixel in current units, using the mean of both scale factors:
	// scale(2, 2) gives 2 / 4 = 0.5, and scale(2, 6) gives 2 / 8 = 0.25. The absolute values keep
	// mirroring from changing it.
	pixelSizeStack.back() *= 2.0 / (std::fabs(x) + std::fabs(y));
}

void Graphics::translate(float x, float y)
{
	gl.editTransform().translate(x, y);
}

void Graphics::shear(float kx, float ky)
{
	gl.editTransform().shear(kx, ky);
}

void Graphics::origin()
{
	gl.editTransform().setIdentity();
	pixelSizeStack.back() = 1.0;
}

// Reads the screen into a new ImageData, even when canvases are active. They are unbound for the
// read and bound again on each way out, including the two that throw.
image::ImageData *Graphics::newScreenshot(image::Image *imageModule, bool copyAlpha)
{
	if (!created)
		throw Exception("Cannot take a screenshot without a window.");

	gl.flushBatch();
	std::vector<StrongRef<Canvas>> canvases = states.back().canvases;
	setCanvas();

	int w = width;
	int h = height;
	size_t size = (size_t) w * (size_t) h * 4;

	// One buffer, flipped in place and handed over to the ImageData.
	unsigned char *pixels = new (std::nothrow) unsigned char[size];
	if (pixels == nullptr)
	{
		setCanvas(canvases);
		throw Exception("Out of memory.");
	}

	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
	encodeScreenPixels(pixels, size);

	if (!copyAlpha)
	{
		for (size_t i = 3; i < size; i += 4)
			pixels[i] = 255;
	}

	// GL rows run bottom-up, ImageData rows top-down.
	flipRows(pixels, w, h);

	image::ImageData *img = nullptr;
	try
	{
		// On success the ImageData takes over the buffer. If the call throws, the buffer is still
		// this method's to free.
		img = imageModule->newImageData(w, h, pixels, true);
	}
	catch (...)
	{
		delete[] pixels;
		setCanvas(canvases);
		throw;
	}

	setCanvas(canvases);
	return img;
}

// Makes a canvas after checking support, format and size, and hands it to the caller only if its
// framebuffer is complete. Each failure throws with a message that names the cause as far as it is
// known.
Canvas *Graphics::newCanvas(int w, int h, Canvas::Format format, int msaa)
{
	if (!Canvas::isSupported())
		throw Exception("Canvases are not supported by your OpenGL drivers!");

	if (!Canvas::isFormatSupported(format))
	{
		const char *fstr = "rgba8";
		Canvas::getConstant(Canvas::getSizedFormat(format), fstr);
		throw Exception("The %s canvas format is not supported by your OpenGL drivers.", fstr);
	}

	if (w > gl.getMaxTextureSize())
		throw Exception("Cannot create canvas: width of %d pixels is too large for this system.", w);
	if (h > gl.getMaxTextureSize())
		throw Exception("Cannot create canvas: height of %d pixels is too large for this system.", h);
	if (w < 1 || h < 1)
		throw Exception("Cannot create canvas: invalid size %dx%d.", w, h);

	// Old errors are cleared so that the glGetError below can be blamed on this canvas.
	gl.drainErrors();

	Canvas *canvas = new Canvas(w, h, format, msaa);
	GLenum err = GL_NO_ERROR;
	GLenum status = canvas->getStatus();

	if (status == GL_FRAMEBUFFER_COMPLETE)
		return canvas;

	// Read before the release, whose own GL calls could raise errors too.
	err = glGetError();
	canvas->release();

	const char *reason = nullptr;
	switch (status)
	{
	case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
		reason = "Texture format cannot be rendered to on this system.";
		break;
	case GL_FRAMEBUFFER_UNSUPPORTED:
		reason = "Not supported by your OpenGL drivers.";
		break;
	case GL_FRAMEBUFFER_UNDEFINED:
	case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
	case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
	case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
	case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
		reason = "Error in graphics driver.";
		break;
	default:
		// With an error code present the reason stays null, so the code itself ends up in the
		// message at the end.
		if (err == GL_NO_ERROR)
			reason = "May not be supported by your OpenGL drivers.";
		break;
	}

	if (reason != nullptr)
		throw Exception("Cannot create canvas: %s", reason);
	throw Exception("Cannot create canvas: Aliens did it (OpenGL error code: %d)", (int) err);
}

Shader *Graphics::newShader(const Shader::ShaderSource &source)
{
	return new Shader(source);
}

Quad *Graphics::newQuad(Quad::Viewport v, double sw, double sh)
{
	return new Quad(v, sw, sh);
}

Graphics::RendererInfo Graphics::getRendererInfo() const
{
	if (!created)
		throw Exception("Cannot retrieve renderer information without a window.");

	RendererInfo info;
	info.name = gl.isGLES() ? "OpenGL ES" : "OpenGL";

	const char *str = (const char *) glGetString(GL_VERSION);
	// glGetString returns null on failure, and a string must not be built from that, so each of
	// the three queries is checked before its result is stored.
	if (str == nullptr)
		throw Exception("Cannot retrieve renderer version information.");
	info.version = str;

	str = (const char *) glGetString(GL_VENDOR);
	if (str == nullptr)
		throw Exception("Cannot retrieve renderer vendor information.");
	info.vendor = str;

	str = (const char *) glGetString(GL_RENDERER);
	if (str == nullptr)
		throw Exception("Cannot retrieve renderer device information.");
	info.device = str;

	return info;
}

// The draw and switch counts cover the time since the last present, which resets them. Canvas
// switches are counted as framebuffer binds, not as calls to setCanvas.
Graphics::Stats Graphics::getStats() const
{
	Stats stats;
	const OpenGL::Stats &glstats = gl.getStats();
	stats.drawCalls = glstats.drawCalls;
	stats.canvasSwitches = glstats.framebufferBinds;
	stats.shaderSwitches = glstats.shaderSwitches;
	stats.canvases = Canvas::canvasCount;
	stats.images = Image::imageCount;
	stats.fonts = fontCount;
	stats.textureMemory = glstats.textureMemory;
	return stats;
}

// Everything is returned as a double so that one method can serve both the fractional point size
// and the whole-number limits. An unknown limit gives 0.
double Graphics::getSystemLimit(SystemLimit limittype) const
{
	switch (limittype)
	{
	case LIMIT_POINT_SIZE:
		return (double) gl.getMaxPointSize();
	case LIMIT_TEXTURE_SIZE:
		return (double) gl.getMaxTextureSize();
	case LIMIT_MULTI_CANVAS:
		return (double) gl.getMaxRenderTargets();
	case LIMIT_CANVAS_MSAA:
		return (double) gl.getMaxRenderbufferSamples();
	default:
		return 0.0;
	}
}

bool Graphics::isSupported(Feature feature) const
{
	switch (feature)
	{
	case FEATURE_MULTI_CANVAS_FORMATS:
		return Canvas::isMultiFormatMultiCanvasSupported();
	case FEATURE_CLAMP_ZERO:
		return gl.isClampZeroTextureWrapSupported();
	case FEATURE_LIGHTEN:
		// Max and min blending arrived in desktop GL 1.4 and OpenGL ES 3; an older ES context
		// needs the extension. setBlendMode relies on this answer.
		return gl.isDesktopGL(1, 4) || gl.isGLES3() || GLAD_GL_EXT_blend_minmax;
	default:
		return false;
	}
}

} // opengl
} // graphics
} // voze
