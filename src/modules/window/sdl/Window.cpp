/*
 * Makes and manages the game's one SDL window and the OpenGL context that belongs to it. setWindow
 * settles the size, flags and position, closes the old window, and has createWindowAndContext try
 * a list of GL versions with falling demands until one works. What SDL really granted is then read
 * back into the shared settings and size fields, and the graphics module is told the pixel size.
 * Title, icon and mouse grab are remembered apart from the SDL window, so they can be set early
 * and outlive a rebuild. Most calls do nothing, or answer from remembered values, while no window
 * exists.
 */
#include "modules/window/sdl/Window.h"
#include "common/Exception.h"
#include "host/automation.h"
#include "modules/image/ImageData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace voze
{
namespace window
{
namespace sdl
{

namespace
{

// Glue for reading the GL version of a context without the graphics loader,
// which is only set up once the context is accepted.
typedef const unsigned char *(*GetStringProc)(unsigned int);
const unsigned int GL_VERSION_ENUM = 0x1F02;
const unsigned int GL_RENDERER_ENUM = 0x1F01;
const unsigned int GL_VENDOR_ENUM = 0x1F00;

// A position relative to a display made absolute: any int the game gives
// stays an int (saturating) instead of overflowing.
int addClamped(int a, int b)
{
	// The sum is made in a wider type, since int overflow is undefined: INT_MAX plus a display
	// origin of 1920 is clamped back to INT_MAX.
	long long sum = (long long) a + b;
	return (int) std::min<long long>(std::max<long long>(sum, INT_MIN), INT_MAX);
}

// Only the first character counts, so "0" and "01" both read as zero. An unset hint gives false.
bool hintSetAndNotZero(const char *name)
{
	const char *value = SDL_GetHint(name);
	return value != nullptr && value[0] != '0';
}

// Not the opposite of hintSetAndNotZero: an unset hint gives false from both, which lets each
// caller keep its own default.
bool hintStartsWithZero(const char *name)
{
	const char *value = SDL_GetHint(name);
	return value != nullptr && value[0] == '0';
}

} // anonymous namespace

Window::Window()
{
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
		throw Exception("Could not initialize SDL video subsystem (%s)", SDL_GetError());

	// Games on a phone never want the screen to dim while they run.
	SDL_DisableScreenSaver();

	// This asks the SDL library loaded at run time, which may differ from the headers the code was
	// built with.
	SDL_version version = {};
	SDL_GetVersion(&version);
	hasSDL203orEarlier = (version.major == 2 && version.minor == 0 && version.patch <= 3);
}

Window::~Window()
{
	// The window and context must go while the video subsystem is still running.
	close();
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// May give null when no graphics module is registered, so callers test the result before using it.
graphics::Graphics *Window::getGraphics() const
{
	return Module::getInstance<graphics::Graphics>(M_GRAPHICS);
}

// SDL reads these attributes when it creates a window and context, so they must be set before each
// attempt. Setting them later does not change an existing window.
void Window::setGLFramebufferAttributes(int msaa, bool sRGB)
{
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_RETAINED_BACKING, 0);
	// Both values are written even without multisampling, because attributes persist between
	// attempts and a retry with 0 samples must clear the earlier request.
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa > 0 ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa > 0 ? msaa : 0);

	const char *driver = SDL_GetCurrentVideoDriver();
	if (driver != nullptr && strncmp(driver, "x11", 3) == 0 && hasSDL203orEarlier)
		sRGB = false;
	SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, sRGB ? 1 : 0);
}

void Window::setGLContextAttributes(const ContextAttribs &attribs)
{
	// ES is tested first, so a debug ES request keeps the ES profile and gets only the debug flag.
	// Profile 0 leaves the choice to SDL.
	int profile = 0;
	if (attribs.gles)
		profile = SDL_GL_CONTEXT_PROFILE_ES;
	else if (attribs.debug)
		profile = SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;

	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attribs.versionMajor);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attribs.versionMinor);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, attribs.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
}

// Needs the context to be current, as it is right after SDL_GL_CreateContext. The description is
// stored before the version is judged, so a rejected context can still be named in the error
// message.
bool Window::checkGLVersion(const ContextAttribs &attribs, std::string &outversion)
{
	GetStringProc getString = (GetStringProc) SDL_GL_GetProcAddress("glGetString");
	if (getString == nullptr)
		return false;

	const char *version = (const char *) getString(GL_VERSION_ENUM);
	const char *renderer = (const char *) getString(GL_RENDERER_ENUM);
	const char *vendor = (const char *) getString(GL_VENDOR_ENUM);
	if (version == nullptr)
		return false;

	outversion = version;
	if (renderer != nullptr)
		outversion += std::string(" - ") + renderer;
	if (vendor != nullptr)
		outversion += std::string(" (") + vendor + ")";

	int major = 0, minor = 0;
	// ES drivers report text such as "OpenGL ES 3.2", desktop ones start with the number, such as
	// "4.6.0". Matching the whole format therefore also rejects a context of the wrong kind.
	const char *format = attribs.gles ? "OpenGL ES %d.%d" : "%d.%d";
	if (sscanf(version, format, &major, &minor) != 2)
		return false;

	// The minor version matters only when the major ones are equal: for a request of 2.1, 3.0
	// passes and 2.0 fails.
	if (major < attribs.versionMajor || (major == attribs.versionMajor && minor < attribs.versionMinor))
		return false;
	return true;
}

// The order of the result is the order of the attempts, and the first entry that works is used.
std::vector<Window::ContextAttribs> Window::getContextAttribsList() const
{
	// The device speaks OpenGL ES; this build prefers it on every driver and
	// keeps desktop GL for VOZE_GRAPHICS_USE_OPENGLES=0.
	bool preferGLES = !hintStartsWithZero("VOZE_GRAPHICS_USE_OPENGLES");

	const char *driver = SDL_GetCurrentVideoDriver();
	const char *gleshints[] = { "RPI", "Android", "uikit", "winrt", "emscripten" };
	for (const char *hint : gleshints)
	{
		// Comparing the found position with the start makes this a prefix test.
		if (driver != nullptr && strstr(driver, hint) == driver)
		{
			// On these drivers ES goes first even when the hint asks for desktop GL.
			preferGLES = true;
			if (hasSDL203orEarlier)
				graphics::setGammaCorrect(false);
		}
	}

	bool debug = hintSetAndNotZero("VOZE_GRAPHICS_DEBUG");

	// Fields are major, minor, ES and debug. The desktop entry has to stay first, because the step
	// that prefers ES moves list[0].
	std::vector<ContextAttribs> list = {
		{ 2, 1, false, debug },
		{ 3, 0, true, debug },
		{ 2, 0, true, debug },
	};

	if (hasSDL203orEarlier)
	{
		// Only the ES 3.0 entry matches. remove_if keeps the order of the rest, so desktop GL is
		// still at index 0.
		list.erase(std::remove_if(list.begin(), list.end(), [](const ContextAttribs &a) {
			return a.gles && a.versionMajor > 2;
		}), list.end());
	}

	if (preferGLES)
	{
		// Copied before the erase, which would invalidate a reference. With the full list the
		// order becomes ES 3.0, ES 2.0, desktop 2.1.
		ContextAttribs desktop = list[0];
		list.erase(list.begin());
		list.push_back(desktop);
	}
	return list;
}

void Window::destroyContextAndWindow()
{
	// The context goes before the window it was made for. Clearing both pointers lets this be
	// called again, or after a half-finished attempt.
	if (context != nullptr)
	{
		SDL_GL_DeleteContext(context);
		context = nullptr;
	}
	if (window != nullptr)
	{
		SDL_DestroyWindow(window);
		window = nullptr;
		// Events of the destroyed window must not reach the game.
		SDL_FlushEvent(SDL_WINDOWEVENT);
	}
}

bool Window::createWindowAndContext(int x, int y, int w, int h, Uint32 windowflags, int msaa)
{
	bool gammacorrect = graphics::isGammaCorrect();
	std::string glversion;
	std::string contexterror;
	std::string windowerror;

	// Each attempt starts with a new window, because the pixel format is fixed when the window is
	// created. A failed attempt leaves neither window nor context behind.
	auto create = [&](const ContextAttribs &attribs, int samples, bool sRGB) -> bool {
		setGLFramebufferAttributes(samples, sRGB);
		setGLContextAttributes(attribs);

		destroyContextAndWindow();

		window = SDL_CreateWindow(title.c_str(), x, y, w, h, windowflags);
		if (window == nullptr)
		{
			windowerror = SDL_GetError();
			return false;
		}

		context = SDL_GL_CreateContext(window);
		if (context == nullptr)
		{
			contexterror = SDL_GetError();
			destroyContextAndWindow();
			return false;
		}

		if (!checkGLVersion(attribs, glversion))
		{
			destroyContextAndWindow();
			return false;
		}
		glversion.clear();
		return true;
	};

	for (const ContextAttribs &attribs : getContextAttribsList())
	{
		int samples = msaa;
		bool sRGB = gammacorrect;

		// With 4 samples and gamma correction the attempts for one version are: 4 with sRGB, 0
		// with sRGB, 4 without, 0 without. Only then is the next version tried, so a preferred
		// version with fewer features beats a later one with all of them.
		bool ok = create(attribs, samples, sRGB);
		if (!ok && samples > 0)
		{
			samples = 0;
			ok = create(attribs, samples, sRGB);
		}
		if (!ok && sRGB)
		{
			sRGB = false;
			ok = create(attribs, msaa, sRGB);
			if (!ok && msaa > 0)
				ok = create(attribs, 0, sRGB);
		}

		if (ok)
		{
			// Stores the outcome of the fallback, so gamma correction is turned off when only an
			// attempt without sRGB succeeded.
			graphics::setGammaCorrect(sRGB);
			open = true;
			return true;
		}
	}

	destroyContextAndWindow();

	std::string message = "This program requires a graphics card and video drivers which support OpenGL 2.1 or OpenGL ES 2.";
	// The error from the attempt that got furthest wins: a rejected version means a context
	// existed, and a context error means a window existed.
	if (!glversion.empty())
		message += "\n\nDetected OpenGL version:\n" + glversion;
	else if (!contexterror.empty())
		message += "\n\nOpenGL context creation error: " + contexterror;
	else if (!windowerror.empty())
		message += "\n\nSDL window creation error: " + windowerror;

	fprintf(stderr, "Unable to create OpenGL window\n%s\n", message.c_str());

	// The box is shown once per Window object, while stderr gets the message at every failure. It
	// has no parent, as the window is already destroyed.
	if (!displayedWindowError)
	{
		showMessageBox("Unable to create OpenGL window", message, MESSAGEBOX_ERROR, false);
		displayedWindowError = true;
	}

	close();
	return false;
}

// A false result has two meanings for the caller: before close() the old window is still there,
// after it there is none.
bool Window::setWindow(int width, int height, const WindowSettings *requested)
{
	WindowSettings f;
	if (requested != nullptr)
		f = *requested;

	f.minwidth = std::max(f.minwidth, 1);
	f.minheight = std::max(f.minheight, 1);
	// Display indices start at 0 here. The inner max keeps the upper bound at 0 when SDL reports
	// no displays or an error.
	f.display = std::min(std::max(f.display, 0), std::max(getDisplayCount() - 1, 0));

	if (const devices::Profile *device = automation::getDevice())
	{
		// On a device the window is the whole screen, whatever size the game
		// asks for; its aspect only picks the orientation.
		devices::orientedSize(*device, width, height, width, height);
		// Both are cleared so that the fullscreen mode search below cannot replace the device's
		// size and the user cannot drag it.
		f.fullscreen = false;
		f.resizable = false;
	}
	else if (width == 0 || height == 0)
	{
		// One zero side replaces both: 800 by 0 gives the whole desktop size, not a width of 800.
		SDL_DisplayMode mode = {};
		SDL_GetDesktopDisplayMode(f.display, &mode);
		width = mode.w;
		height = mode.h;
	}

	Uint32 sdlflags = SDL_WINDOW_OPENGL;

	if (f.fullscreen)
	{
		if (f.fstype == FullscreenType::DESKTOP)
			sdlflags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
		else
		{
			sdlflags |= SDL_WINDOW_FULLSCREEN;
			SDL_DisplayMode mode = {};
			mode.w = width;
			mode.h = height;
			SDL_DisplayMode closest = {};
			// Exclusive fullscreen needs a mode the display offers, so the requested size is
			// replaced by the closest one. If none fits, mode 0 is used, the first in SDL's list,
			// which is sorted largest first.
			if (SDL_GetClosestDisplayMode(f.display, &mode, &closest) == nullptr)
			{
				if (SDL_GetDisplayMode(f.display, 0, &closest) != 0)
					return false;
			}
			width = closest.w;
			height = closest.h;
		}
	}

	if (f.resizable)
		sdlflags |= SDL_WINDOW_RESIZABLE;
	if (f.borderless)
		sdlflags |= SDL_WINDOW_BORDERLESS;
	if (f.highdpi)
		sdlflags |= SDL_WINDOW_ALLOW_HIGHDPI;

	int x = f.x;
	int y = f.y;
	// Requested positions are relative to the display. With a display that begins at x 1920, a
	// request for 100 becomes 2020.
	if (f.useposition && !f.fullscreen)
	{
		SDL_Rect bounds = {};
		SDL_GetDisplayBounds(f.display, &bounds);
		x = addClamped(x, bounds.x);
		y = addClamped(y, bounds.y);
	}
	else
	{
		if (f.centered)
			x = y = SDL_WINDOWPOS_CENTERED_DISPLAY(f.display);
		else
			x = y = SDL_WINDOWPOS_UNDEFINED_DISPLAY(f.display);
	}

	// The old window is given up only after every check above has passed.
	close();

	// With a forced pixel scale the platform window is made that many times
	// larger, and the game sees its size divided back into window units.
	double scale = automation::getPixelScale();
	forcedScale = scale > 0.0 ? scale : 0.0;
	int sdlwidth = width;
	int sdlheight = height;
	// SDL's desktop fullscreen flag includes the plain fullscreen bit, so this test skips scaling
	// for both kinds of fullscreen.
	if (forcedScale > 0.0 && !(sdlflags & SDL_WINDOW_FULLSCREEN_DESKTOP))
	{
		// A window of 800 by 600 at scale 1.5 is created as 1200 by 900.
		sdlwidth = (int) std::lround(width * forcedScale);
		sdlheight = (int) std::lround(height * forcedScale);
	}

	if (!createWindowAndContext(x, y, sdlwidth, sdlheight, sdlflags, f.msaa))
		return false;

	// A new SDL window knows nothing of the earlier icon or grab, so both are applied again from
	// the remembered values.
	if (icon.get() != nullptr)
		setIcon(icon.get());
	setMouseGrab(mouseGrabbed);

	SDL_SetWindowMinimumSize(window, f.minwidth, f.minheight);

	if (!f.fullscreen && (f.useposition || f.centered))
		SDL_SetWindowPosition(window, x, y);

	SDL_RaiseWindow(window);
	// The swap interval belongs to the current context, so it can be set only once that context
	// exists.
	SDL_GL_SetSwapInterval(f.vsync ? 1 : 0);

	// Must come before setMode, because it fills in pixelWidth and pixelHeight. The viewport
	// update is left out, as setMode passes on the same size.
	updateSettings(f, false);

	if (graphics::Graphics *gfx = getGraphics())
		gfx->setMode(pixelWidth, pixelHeight);

	return true;
}

// Keeps three sizes apart: SDL's window units, drawable pixels, and the window units the game
// sees. The last differs from SDL's only under a forced scale.
void Window::readDrawableSize()
{
	if (window == nullptr)
		return;

	SDL_GetWindowSize(window, &sdlWidth, &sdlHeight);
	SDL_GL_GetDrawableSize(window, &pixelWidth, &pixelHeight);

	if (forcedScale > 0.0)
	{
		// 1200 pixels at scale 1.5 give the game 800 units. The minimum of 1 keeps getPixelScale
		// from dividing by zero.
		windowWidth = std::max(1, (int) std::lround(pixelWidth / forcedScale));
		windowHeight = std::max(1, (int) std::lround(pixelHeight / forcedScale));
	}
	else
	{
		windowWidth = sdlWidth;
		windowHeight = sdlHeight;
	}
}

// Takes from the live window whatever SDL can report and copies the rest from newsettings. The
// window must exist. Callers may pass the settings field itself, which makes the copies harmless
// self-assignments.
void Window::updateSettings(const WindowSettings &newsettings, bool updateGraphicsViewport)
{
	Uint32 wflags = SDL_GetWindowFlags(window);

	readDrawableSize();

	// Desktop fullscreen contains the exclusive bit, so it is tested first and against the whole
	// mask. In the other order it would be taken for exclusive.
	if ((wflags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
	{
		settings.fullscreen = true;
		settings.fstype = FullscreenType::DESKTOP;
	}
	else if ((wflags & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN)
	{
		settings.fullscreen = true;
		settings.fstype = FullscreenType::EXCLUSIVE;
	}
	else
	{
		settings.fullscreen = false;
		// The kind is kept while windowed, because setFullscreen(bool) uses it for the next
		// switch.
		settings.fstype = newsettings.fstype;
	}

	settings.minwidth = newsettings.minwidth;
	settings.minheight = newsettings.minheight;
	settings.resizable = (wflags & SDL_WINDOW_RESIZABLE) != 0;
	settings.borderless = (wflags & SDL_WINDOW_BORDERLESS) != 0;
	settings.centered = newsettings.centered;

	// Also sets settings.display, which the refresh rate query below depends on.
	getPosition(settings.x, settings.y, settings.display);

	settings.highdpi = (wflags & SDL_WINDOW_ALLOW_HIGHDPI) != 0;

	SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS,
	            settings.fullscreen && settings.fstype == FullscreenType::EXCLUSIVE ? "1" : "0");

	int buffers = 0, samples = 0;
	SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
	SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
	// Reports the samples granted, which may be 0 after a fallback even though more were
	// requested.
	settings.msaa = buffers > 0 ? samples : 0;
	// Any nonzero interval counts as vsync, including -1 for adaptive sync.
	settings.vsync = SDL_GL_GetSwapInterval() != 0;

	SDL_DisplayMode dmode = {};
	SDL_GetCurrentDisplayMode(settings.display, &dmode);
	settings.refreshrate = (double) dmode.refresh_rate;

	if (updateGraphicsViewport)
	{
		if (graphics::Graphics *gfx = getGraphics())
			gfx->setViewportSize(pixelWidth, pixelHeight);
	}
}

// Refreshes the settings first, since the user or the system may have changed the window. Without
// a window the last known values are returned.
void Window::getWindow(int &width, int &height, WindowSettings &newsettings)
{
	if (window != nullptr)
		updateSettings(settings, false);

	width = windowWidth;
	height = windowHeight;
	newsettings = settings;
}

void Window::close()
{
	// The graphics module drops its mode while the context still exists, so it can still release
	// GL objects.
	if (graphics::Graphics *gfx = getGraphics())
		gfx->unSetMode();

	destroyContextAndWindow();
	open = false;
}

bool Window::setFullscreen(bool fullscreen, FullscreenType fstype)
{
	if (window == nullptr)
		return false;

	// Works on a copy, so a switch that SDL refuses leaves the stored settings as they were.
	WindowSettings newsettings = settings;
	newsettings.fullscreen = fullscreen;
	newsettings.fstype = fstype;

	Uint32 sdlflags = 0;
	if (fullscreen)
	{
		if (fstype == FullscreenType::DESKTOP)
			sdlflags = SDL_WINDOW_FULLSCREEN_DESKTOP;
		else
		{
			sdlflags = SDL_WINDOW_FULLSCREEN;
			int sw = 0, sh = 0;
			SDL_GetWindowSize(window, &sw, &sh);
			SDL_DisplayMode mode = {};
			mode.w = sw;
			mode.h = sh;
			SDL_DisplayMode closest = {};
			// When no close mode is found, the window keeps the display mode it already had.
			if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &mode, &closest) != nullptr)
				SDL_SetWindowDisplayMode(window, &closest);
		}
	}

	if (SDL_SetWindowFullscreen(window, sdlflags) == 0)
	{
		// updateSettings asks for attributes of the current context, so this one is made current
		// first.
		SDL_GL_MakeCurrent(window, context);
		updateSettings(newsettings, true);

		if (!fullscreen)
			SDL_SetWindowMinimumSize(window, settings.minwidth, settings.minheight);
		return true;
	}
	return false;
}

bool Window::setFullscreen(bool fullscreen)
{
	return setFullscreen(fullscreen, settings.fstype);
}

void Window::onSizeChanged(int width, int height)
{
	if (window == nullptr)
		return;

	// The event's size is in platform units; the drawable is read again
	// either way, and a forced scale derives the window units from it.
	readDrawableSize();
	// Without a forced scale the event's size replaces the one readDrawableSize has just stored.
	if (forcedScale <= 0.0)
	{
		windowWidth = width;
		windowHeight = height;
	}

	if (graphics::Graphics *gfx = getGraphics())
		gfx->setViewportSize(pixelWidth, pixelHeight);
}

// SDL returns a negative number on failure, which is why the clamps elsewhere guard against
// results below 1.
int Window::getDisplayCount() const
{
	return SDL_GetNumVideoDisplays();
}

const char *Window::getDisplayName(int displayindex) const
{
	const char *name = SDL_GetDisplayName(displayindex);
	// The index counts from 0 here, but the message counts from 1.
	if (name == nullptr)
		throw Exception("Invalid display index: %d", displayindex + 1);
	return name;
}

// A display lists the same size once per refresh rate, so repeats are dropped and SDL's order is
// kept. A failed count is negative and gives an empty list.
std::vector<std::pair<int, int>> Window::getFullscreenSizes(int displayindex) const
{
	std::vector<std::pair<int, int>> sizes;
	int count = SDL_GetNumDisplayModes(displayindex);
	for (int i = 0; i < count; i++)
	{
		SDL_DisplayMode mode = {};
		if (SDL_GetDisplayMode(displayindex, i, &mode) != 0)
			continue;
		std::pair<int, int> size(mode.w, mode.h);
		if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
			sizes.push_back(size);
	}
	return sizes;
}

void Window::getDesktopDimensions(int displayindex, int &width, int &height) const
{
	// An invalid index or a failed query leaves 0 by 0.
	width = height = 0;
	const devices::Profile *device = automation::getDevice();
	if (device != nullptr && displayindex == 0)
	{
		// The device's screen, turned as the window is.
		devices::orientedSize(*device, windowWidth, windowHeight, width, height);
		return;
	}
	if (displayindex >= 0 && displayindex < getDisplayCount())
	{
		SDL_DisplayMode mode = {};
		if (SDL_GetDesktopDisplayMode(displayindex, &mode) == 0)
		{
			width = mode.w;
			height = mode.h;
		}
	}
}

void Window::setPosition(int x, int y, int displayindex)
{
	if (window == nullptr)
		return;

	displayindex = std::min(std::max(displayindex, 0), std::max(getDisplayCount() - 1, 0));

	SDL_Rect bounds = {};
	SDL_GetDisplayBounds(displayindex, &bounds);
	x = addClamped(x, bounds.x);
	y = addClamped(y, bounds.y);

	SDL_SetWindowPosition(window, x, y);
	settings.useposition = true;
}

// The inverse of setPosition: 2020 on a display that begins at 1920 is reported as 100. Without a
// window all three results are 0.
void Window::getPosition(int &x, int &y, int &displayindex)
{
	if (window == nullptr)
	{
		x = y = displayindex = 0;
		return;
	}

	// SDL gives a negative index on failure, which is treated as the first display.
	displayindex = std::max(SDL_GetWindowDisplayIndex(window), 0);
	SDL_GetWindowPosition(window, &x, &y);

	// A window at 0, 0 is reported as it is: on some platforms the display
	// origin of a just-made window is not yet known.
	if (x != 0 || y != 0)
	{
		SDL_Rect bounds = {};
		SDL_GetDisplayBounds(displayindex, &bounds);
		x -= bounds.x;
		y -= bounds.y;
	}
}

bool Window::isOpen() const
{
	return open;
}

void Window::setWindowTitle(const std::string &newtitle)
{
	// Stored even without a window, since createWindowAndContext passes it to the next one.
	title = newtitle;
	if (window != nullptr)
		SDL_SetWindowTitle(window, title.c_str());
}

const std::string &Window::getWindowTitle() const
{
	return title;
}

bool Window::setIcon(image::ImageData *imgd)
{
	if (imgd == nullptr)
		return false;

	// Kept before the window check: with no window the result is false, yet setWindow will apply
	// this icon later.
	icon.set(imgd);

	if (window == nullptr)
		return false;

	int w = imgd->getWidth();
	int h = imgd->getHeight();
	// The pixels are RGBA bytes in memory order, which SDL calls ABGR8888 on
	// little-endian machines and RGBA8888 on big-endian ones.
	Uint32 format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGBA8888;

	// The surface points straight at the image's pixels instead of copying them, so the lock must
	// be held until SDL has taken the icon. Freeing the surface leaves the pixels alone.
	std::lock_guard<std::recursive_mutex> lock(imgd->getMutex());
	SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(imgd->getData(), w, h, 32, w * 4, format);
	if (surface == nullptr)
		return false;
	SDL_SetWindowIcon(window, surface);
	SDL_FreeSurface(surface);
	return true;
}

image::ImageData *Window::getIcon()
{
	return icon.get();
}

void Window::setDisplaySleepEnabled(bool enable)
{
	if (enable)
		SDL_EnableScreenSaver();
	else
		SDL_DisableScreenSaver();
}

bool Window::isDisplaySleepEnabled() const
{
	return SDL_IsScreenSaverEnabled() != SDL_FALSE;
}

void Window::minimize()
{
	if (window != nullptr)
		SDL_MinimizeWindow(window);
}

void Window::maximize()
{
	if (window != nullptr)
	{
		SDL_MaximizeWindow(window);
		// The stored sizes and the viewport are refreshed at once, without waiting for a size
		// event.
		updateSettings(settings, true);
	}
}

bool Window::isMaximized() const
{
	return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void Window::swapBuffers()
{
	if (window != nullptr)
		SDL_GL_SwapWindow(window);
}

bool Window::hasFocus() const
{
	return window != nullptr && SDL_GetKeyboardFocus() == window;
}

bool Window::hasMouseFocus() const
{
	return window != nullptr && SDL_GetMouseFocus() == window;
}

bool Window::isVisible() const
{
	return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

void Window::setMouseGrab(bool grab)
{
	// Remembered so that a grab requested before the window exists takes effect when setWindow
	// creates it.
	mouseGrabbed = grab;
	if (window != nullptr)
		SDL_SetWindowGrab(window, grab ? SDL_TRUE : SDL_FALSE);
}

bool Window::isMouseGrabbed() const
{
	if (window != nullptr)
		return SDL_GetWindowGrab(window) != SDL_FALSE;
	return mouseGrabbed;
}

void Window::getPixelDimensions(int &w, int &h) const
{
	w = pixelWidth;
	h = pixelHeight;
}

// Converts in place, and either pointer may be null. The ratio uses SDL's window size, not the
// game's: with 800 SDL units over 1600 pixels, 10 becomes 20.
void Window::windowToPixelCoords(double *x, double *y) const
{
	if (x != nullptr)
		*x = (*x) * ((double) pixelWidth / (double) sdlWidth);
	if (y != nullptr)
		*y = (*y) * ((double) pixelHeight / (double) sdlHeight);
}

void Window::pixelToWindowCoords(double *x, double *y) const
{
	if (x != nullptr)
		*x = (*x) * ((double) sdlWidth / (double) pixelWidth);
	if (y != nullptr)
		*y = (*y) * ((double) sdlHeight / (double) pixelHeight);
}

// Pixels per game window unit, taken from the height alone and used for both axes: 900 pixels over
// 600 units give 1.5.
double Window::getPixelScale() const
{
	return (double) pixelHeight / (double) windowHeight;
}

double Window::toPixels(double x) const
{
	return x * getPixelScale();
}

void Window::toPixels(double wx, double wy, double &px, double &py) const
{
	double scale = getPixelScale();
	px = wx * scale;
	py = wy * scale;
}

double Window::fromPixels(double x) const
{
	return x / getPixelScale();
}

void Window::fromPixels(double px, double py, double &wx, double &wy) const
{
	double scale = getPixelScale();
	wx = px / scale;
	wy = py / scale;
}

const void *Window::getHandle() const
{
	return window;
}

SDL_MessageBoxFlags Window::convertMessageBoxType(MessageBoxType type) const
{
	switch (type)
	{
	case MESSAGEBOX_ERROR:
		return SDL_MESSAGEBOX_ERROR;
	case MESSAGEBOX_WARNING:
		return SDL_MESSAGEBOX_WARNING;
	// Shares the default branch, so an unknown type is shown as plain information.
	case MESSAGEBOX_INFO:
	default:
		return SDL_MESSAGEBOX_INFORMATION;
	}
}

bool Window::showMessageBox(const std::string &boxtitle, const std::string &message, MessageBoxType type, bool attachtowindow)
{
	// When automation answers, no SDL box opens and the call counts as shown.
	if (automation::answersMessageBoxes())
	{
		automation::MessageBox box;
		box.title = boxtitle;
		box.message = message;
		box.buttons.push_back("OK");
		automation::answerMessageBox(box);
		return true;
	}

	SDL_Window *sdlwindow = attachtowindow ? window : nullptr;
	return SDL_ShowSimpleMessageBox(convertMessageBoxType(type), boxtitle.c_str(), message.c_str(), sdlwindow) >= 0;
}

// Returns the pressed button counted from 1, or 0 when none was pressed: index 2 gives 3, and -1
// gives 0.
int Window::showMessageBox(const MessageBoxData &data)
{
	if (automation::answersMessageBoxes())
	{
		automation::MessageBox box;
		box.title = data.title;
		box.message = data.message;
		box.buttons = data.buttons;
		box.enterButton = data.enterButtonIndex;
		box.escapeButton = data.escapeButtonIndex;
		int pressed = automation::answerMessageBox(box);
		// An answer outside the button list is treated as closing the box without a choice.
		if (pressed < -1 || pressed >= (int) data.buttons.size())
			pressed = -1;
		return pressed + 1;
	}

	SDL_MessageBoxData sdldata = {};
	sdldata.flags = convertMessageBoxType(data.type);
	sdldata.title = data.title.c_str();
	sdldata.message = data.message.c_str();
	sdldata.window = data.attachToWindow ? window : nullptr;

	std::vector<SDL_MessageBoxButtonData> buttons;
	for (int i = 0; i < (int) data.buttons.size(); i++)
	{
		SDL_MessageBoxButtonData button = {};
		button.buttonid = i;
		// Only the pointer is stored, so the strings in data must live until SDL_ShowMessageBox
		// returns.
		button.text = data.buttons[i].c_str();
		// The two tests are separate, so one button can answer both keys. An index outside the
		// list, such as -1, gives that key no button.
		if (i == data.enterButtonIndex)
			button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
		if (i == data.escapeButtonIndex)
			button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
		buttons.push_back(button);
	}
	sdldata.numbuttons = (int) buttons.size();
	sdldata.buttons = buttons.data();

	// Stays -1 if SDL cannot show the box, so a failure looks the same as closing it without a
	// choice.
	int pressedbutton = -1;
	SDL_ShowMessageBox(&sdldata, &pressedbutton);
	return pressedbutton + 1;
}

void Window::requestAttention(bool continuous)
{
	// Phones have nothing to flash; the call is accepted and does nothing.
}

} // sdl
} // window
} // voze
