/*
 * Declares the SDL2 implementation of the window module, which pairs one SDL window with one
 * OpenGL context and keeps the state that describes them. Callers work through the abstract
 * voze::window::Window interface, while the private helpers cover context creation, settings and
 * size tracking. Sizes are held in three units, so code that changes one pair must keep the other
 * two and forcedScale consistent with it. Display indices are zero-based here; the Lua wrapper
 * converts from the one-based numbers scripts use.
 */
#pragma once

#include "modules/window/Window.h"
#include "modules/graphics/Graphics.h"
#include "modules/event/hooks.h"
#include "common/Object.h"

#include <SDL.h>

#include <string>

namespace voze
{
namespace window
{
namespace sdl
{

class Window final : public voze::window::Window, public event::WindowHooks
{
public:
	Window();
	~Window() override;

	const char *getName() const override { return "voze.window.sdl"; }

	bool setWindow(int width, int height, const WindowSettings *settings) override;
	void getWindow(int &width, int &height, WindowSettings &settings) override;
	void close() override;
	// The caller names the fullscreen type here; the overload below takes none, and the Lua
	// wrapper picks it when the script leaves the type out.
	bool setFullscreen(bool fullscreen, FullscreenType type) override;
	bool setFullscreen(bool fullscreen) override;
	void onSizeChanged(int width, int height) override;

	int getDisplayCount() const override;
	const char *getDisplayName(int displayindex) const override;
	// Each pair is width then height, the order in which the Lua wrapper reads first and second.
	std::vector<std::pair<int, int>> getFullscreenSizes(int displayindex) const override;
	void getDesktopDimensions(int displayindex, int &width, int &height) const override;

	void setPosition(int x, int y, int displayindex) override;
	void getPosition(int &x, int &y, int &displayindex) override;

	bool isOpen() const override;

	void setWindowTitle(const std::string &title) override;
	const std::string &getWindowTitle() const override;

	bool setIcon(image::ImageData *imgd) override;
	image::ImageData *getIcon() override;

	void setDisplaySleepEnabled(bool enable) override;
	bool isDisplaySleepEnabled() const override;

	void minimize() override;
	void maximize() override;
	bool isMaximized() const override;

	void swapBuffers() override;

	bool hasFocus() const override;
	bool hasMouseFocus() const override;
	bool isVisible() const override;

	void setMouseGrab(bool grab) override;
	bool isMouseGrabbed() const override;

	void getPixelDimensions(int &w, int &h) const override;
	// Platform window coordinates (what input events carry) to pixels.
	void windowToPixelCoords(double *x, double *y) const override;
	void pixelToWindowCoords(double *x, double *y) const override;

	double getPixelScale() const override;
	double toPixels(double x) const override;
	void toPixels(double wx, double wy, double &px, double &py) const override;
	double fromPixels(double x) const override;
	void fromPixels(double px, double py, double &wx, double &wy) const override;

	const void *getHandle() const override;

	bool showMessageBox(const std::string &title, const std::string &message, MessageBoxType type, bool attachtowindow) override;
	int showMessageBox(const MessageBoxData &data) override;

	void requestAttention(bool continuous) override;

	// One OpenGL context request, for example versionMajor 3 with versionMinor 3 for version 3.3.
	// getContextAttribsList gives a list of them, and setGLContextAttributes and checkGLVersion
	// each work on one entry.
	struct ContextAttribs
	{
		int versionMajor;
		int versionMinor;
		bool gles;
		bool debug;
	};

private:
	bool createWindowAndContext(int x, int y, int w, int h, Uint32 windowflags, int msaa);
	bool checkGLVersion(const ContextAttribs &attribs, std::string &outversion);
	void setGLFramebufferAttributes(int msaa, bool sRGB);
	void setGLContextAttributes(const ContextAttribs &attribs);
	std::vector<ContextAttribs> getContextAttribsList() const;
	void updateSettings(const WindowSettings &newsettings, bool updateGraphicsViewport);
	void readDrawableSize();
	SDL_MessageBoxFlags convertMessageBoxType(MessageBoxType type) const;
	graphics::Graphics *getGraphics() const;
	void destroyContextAndWindow();

	std::string title;
	// Window units (what the game sees as the window size), the platform
	// window's own size (the same unless a pixel scale is forced) and
	// drawable pixels.
	int windowWidth = 800;
	int windowHeight = 600;
	int sdlWidth = 800;
	int sdlHeight = 600;
	int pixelWidth = 800;
	int pixelHeight = 600;
	// The forced pixel scale in effect for the current window (0: none).
	double forcedScale = 0.0;
	WindowSettings settings;
	StrongRef<image::ImageData> icon;
	bool open = false;
	bool mouseGrabbed = false;
	SDL_Window *window = nullptr;
	// SDL makes a GL context from an existing window, so this can be set only after window is, and
	// it has to be released before the window goes.
	SDL_GLContext context = nullptr;
	bool displayedWindowError = false;
	bool hasSDL203orEarlier = false;
};

} // sdl
} // window
} // voze
