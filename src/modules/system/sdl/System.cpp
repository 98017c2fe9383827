/*
 * Answers the system module's device questions and clipboard calls through SDL. Both clipboard
 * methods go through insistVideo first, which starts the video subsystem once; the destructor
 * gives that start back.
 */
#include "modules/system/sdl/System.h"
#include "common/Exception.h"
#include "host/automation.h"

#include <SDL.h>

namespace voze
{
namespace system
{
namespace sdl
{

System::System() : videoStarted(false) {}

System::~System()
{
	// SDL counts subsystem starts, so only one made here is undone; video started elsewhere stays
	// up.
	if (videoStarted)
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void System::insistVideo()
{
	if (videoStarted)
		return;
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
		throw Exception("Could not use the clipboard: %s", SDL_GetError());
	// Set only after success, so a failed start is tried again on the next clipboard call.
	videoStarted = true;
}

int System::getProcessorCount() const
{
	// A device profile set by automation takes precedence over the real machine's count.
	if (const devices::Profile *device = automation::getDevice())
		return device->processors;
	return SDL_GetCPUCount();
}

void System::setClipboardText(const std::string &text)
{
	insistVideo();
	if (SDL_SetClipboardText(text.c_str()) < 0)
		throw Exception("Could not set the clipboard text: %s", SDL_GetError());
}

std::string System::getClipboardText()
{
	insistVideo();
	std::string text;
	char *ctext = SDL_GetClipboardText();
	if (ctext != nullptr)
	{
		text = ctext;
		// SDL allocated this text, so SDL_free has to release it once copied.
		SDL_free(ctext);
	}
	return text;
}

System::PowerState System::getPowerInfo(int &seconds, int &percent) const
{
	SDL_PowerState state = SDL_GetPowerInfo(&seconds, &percent);
	switch (state)
	{
	case SDL_POWERSTATE_ON_BATTERY:
		return POWER_BATTERY;
	case SDL_POWERSTATE_NO_BATTERY:
		return POWER_NO_BATTERY;
	case SDL_POWERSTATE_CHARGING:
		return POWER_CHARGING;
	case SDL_POWERSTATE_CHARGED:
		return POWER_CHARGED;
	default:
		return POWER_UNKNOWN;
	}
}

} // sdl
} // system
} // voze
