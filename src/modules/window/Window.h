/*
 * Settings travel through this interface in both directions: setWindow takes the wanted values,
 * and getWindow returns what the window really has, which may differ. Sizes and positions are in
 * window units unless a method speaks of pixels. Display indices start at zero. The static
 * getConstant functions serve callers that know settings and types by name.
 */
#pragma once

// The window module's interface: one application window with its GL context,
// its display, pixel density conversions and message boxes. The SDL backend
// implements it; an iOS or other backend can fill the same interface.

#include "common/Module.h"
#include "common/StringMap.h"

#include <string>
#include <vector>

namespace voze
{
namespace image
{
class ImageData;
}

namespace window
{

// EXCLUSIVE switches the display to a video mode near the wanted size, while DESKTOP covers the
// screen at its current mode.
enum class FullscreenType
{
	EXCLUSIVE,
	DESKTOP,
	MAX_ENUM
};

// The defaults apply when setWindow gets no settings.
struct WindowSettings
{
	bool fullscreen = false;
	FullscreenType fstype = FullscreenType::DESKTOP;
	bool vsync = true;
	// Samples per pixel; 0 means no multisampling.
	int msaa = 0;
	bool resizable = false;
	int minwidth = 1;
	int minheight = 1;
	bool borderless = false;
	bool centered = true;
	int display = 0;
	bool highdpi = false;
	// Filled in by the SDL backend from the display's current mode; its setWindow doesn't read it.
	double refreshrate = 0.0;
	// x and y, relative to the display's origin, count only when this is true; otherwise centered
	// decides the placement.
	bool useposition = false;
	int x = 0;
	int y = 0;
};

class Window : public Module
{
public:
	enum Setting
	{
		SETTING_FULLSCREEN,
		SETTING_FULLSCREEN_TYPE,
		SETTING_VSYNC,
		SETTING_MSAA,
		SETTING_RESIZABLE,
		SETTING_MIN_WIDTH,
		SETTING_MIN_HEIGHT,
		SETTING_BORDERLESS,
		SETTING_CENTERED,
		SETTING_DISPLAY,
		SETTING_HIGHDPI,
		SETTING_REFRESHRATE,
		SETTING_X,
		SETTING_Y,
		SETTING_MAX_ENUM
	};

	enum MessageBoxType
	{
		MESSAGEBOX_ERROR,
		MESSAGEBOX_WARNING,
		MESSAGEBOX_INFO,
		MESSAGEBOX_MAX_ENUM
	};

	struct MessageBoxData
	{
		MessageBoxType type = MESSAGEBOX_INFO;
		std::string title;
		std::string message;
		std::vector<std::string> buttons;
		// Zero-based index into buttons.
		int enterButtonIndex = 0;
		// Zero-based as well; -1 matches no button, so Escape has no default.
		int escapeButtonIndex = -1;
		bool attachToWindow = true;
	};

	ModuleType getModuleType() const override { return M_WINDOW; }

	// In the SDL backend a null settings pointer means defaults, and a width or height of 0 means
	// the desktop size.
	virtual bool setWindow(int width, int height, const WindowSettings *settings) = 0;
	virtual void getWindow(int &width, int &height, WindowSettings &settings) = 0;
	virtual void close() = 0;
	virtual bool setFullscreen(bool fullscreen, FullscreenType type) = 0;
	virtual bool setFullscreen(bool fullscreen) = 0;
	virtual void onSizeChanged(int width, int height) = 0;

	virtual int getDisplayCount() const = 0;
	virtual const char *getDisplayName(int displayindex) const = 0;
	virtual std::vector<std::pair<int, int>> getFullscreenSizes(int displayindex) const = 0;
	virtual void getDesktopDimensions(int displayindex, int &width, int &height) const = 0;

	virtual void setPosition(int x, int y, int displayindex) = 0;
	virtual void getPosition(int &x, int &y, int &displayindex) = 0;

	virtual bool isOpen() const = 0;

	virtual void setWindowTitle(const std::string &title) = 0;
	virtual const std::string &getWindowTitle() const = 0;

	virtual bool setIcon(image::ImageData *imgd) = 0;
	virtual image::ImageData *getIcon() = 0;

	virtual void setDisplaySleepEnabled(bool enable) = 0;
	virtual bool isDisplaySleepEnabled() const = 0;

	virtual void minimize() = 0;
	virtual void maximize() = 0;
	virtual bool isMaximized() const = 0;

	virtual void swapBuffers() = 0;

	virtual bool hasFocus() const = 0;
	virtual bool hasMouseFocus() const = 0;
	virtual bool isVisible() const = 0;

	virtual void setMouseGrab(bool grab) = 0;
	virtual bool isMouseGrabbed() const = 0;

	// The size of the drawable, which exceeds the window size on high density displays.
	virtual void getPixelDimensions(int &w, int &h) const = 0;
	virtual void windowToPixelCoords(double *x, double *y) const = 0;
	virtual void pixelToWindowCoords(double *x, double *y) const = 0;

	virtual double getPixelScale() const = 0;
	virtual double toPixels(double x) const = 0;
	virtual void toPixels(double wx, double wy, double &px, double &py) const = 0;
	virtual double fromPixels(double x) const = 0;
	virtual void fromPixels(double px, double py, double &wx, double &wy) const = 0;

	virtual const void *getHandle() const = 0;

	virtual bool showMessageBox(const std::string &title, const std::string &message, MessageBoxType type, bool attachtowindow) = 0;
	// Returns the pressed button counted from 1, or 0 when none was pressed: the first button
	// gives 1, although its index in data is 0.
	virtual int showMessageBox(const MessageBoxData &data) = 0;

	virtual void requestAttention(bool continuous) = 0;

	static bool getConstant(const char *in, Setting &out);
	static bool getConstant(Setting in, const char *&out);
	static bool getConstant(const char *in, FullscreenType &out);
	static bool getConstant(FullscreenType in, const char *&out);
	static bool getConstant(const char *in, MessageBoxType &out);
	static bool getConstant(MessageBoxType in, const char *&out);
};

} // window
} // voze
