/*
 * Translates the window module's enums to and from the strings that name them. Each enum has an
 * entry array and a lookup map built from it, and the getConstant overloads forward to the map of
 * their enum, in either direction. A new enum value needs an entry here as well, or it has no name
 * to be found by.
 */
#include "modules/window/Window.h"

namespace voze
{
namespace window
{

namespace
{

// The position is named by "x" and "y" alone; WindowSettings::useposition has no entry of its own,
// so code that reads settings by name must set it separately.
StringMap<Window::Setting, Window::SETTING_MAX_ENUM>::Entry settingEntries[] = {
	{ "fullscreen", Window::SETTING_FULLSCREEN },
	{ "fullscreentype", Window::SETTING_FULLSCREEN_TYPE },
	{ "vsync", Window::SETTING_VSYNC },
	{ "msaa", Window::SETTING_MSAA },
	{ "resizable", Window::SETTING_RESIZABLE },
	{ "minwidth", Window::SETTING_MIN_WIDTH },
	{ "minheight", Window::SETTING_MIN_HEIGHT },
	{ "borderless", Window::SETTING_BORDERLESS },
	{ "centered", Window::SETTING_CENTERED },
	{ "display", Window::SETTING_DISPLAY },
	{ "highdpi", Window::SETTING_HIGHDPI },
	{ "refreshrate", Window::SETTING_REFRESHRATE },
	{ "x", Window::SETTING_X },
	{ "y", Window::SETTING_Y },
};
// MAX_ENUM sizes the map, so it must remain the last value of its enum.
StringMap<Window::Setting, Window::SETTING_MAX_ENUM> settings(settingEntries);

StringMap<FullscreenType, (unsigned) FullscreenType::MAX_ENUM>::Entry fullscreenTypeEntries[] = {
	{ "exclusive", FullscreenType::EXCLUSIVE },
	{ "desktop", FullscreenType::DESKTOP },
};
StringMap<FullscreenType, (unsigned) FullscreenType::MAX_ENUM> fullscreenTypes(fullscreenTypeEntries);

StringMap<Window::MessageBoxType, Window::MESSAGEBOX_MAX_ENUM>::Entry messageBoxTypeEntries[] = {
	{ "error", Window::MESSAGEBOX_ERROR },
	{ "warning", Window::MESSAGEBOX_WARNING },
	{ "info", Window::MESSAGEBOX_INFO },
};
StringMap<Window::MessageBoxType, Window::MESSAGEBOX_MAX_ENUM> messageBoxTypes(messageBoxTypeEntries);

} // anonymous namespace

// The result tells whether a match was found; out is meant to be read only when it is true.
bool Window::getConstant(const char *in, Setting &out) { return settings.find(in, out); }
bool Window::getConstant(Setting in, const char *&out) { return settings.find(in, out); }
bool Window::getConstant(const char *in, FullscreenType &out) { return fullscreenTypes.find(in, out); }
bool Window::getConstant(FullscreenType in, const char *&out) { return fullscreenTypes.find(in, out); }
bool Window::getConstant(const char *in, MessageBoxType &out) { return messageBoxTypes.find(in, out); }
bool Window::getConstant(MessageBoxType in, const char *&out) { return messageBoxTypes.find(in, out); }

} // window
} // voze
