#include "modules/mouse/sdl/Mouse.h"
#include "modules/mouse/sdl/Cursor.h"
#include "modules/window/Window.h"
#include "host/automation.h"
#include "common/Exception.h"

#include <SDL.h>

namespace voze
{
namespace mouse
{
namespace sdl
{

namespace
{

window::Window *getWindow()
{
	return Module::getInstance<window::Window>(Module::M_WINDOW);
}

} // anonymous namespace

Mouse::Mouse()
{
	// Cursors and the pointer belong to the video subsystem.
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
		throw Exception("Could not initialize SDL video subsystem (%s)", SDL_GetError());
}

Mouse::~Mouse()
{
	// SDL must not keep drawing a cursor that is about to be freed.
	if (curCursor.get() != nullptr)
		SDL_SetCursor(SDL_GetDefaultCursor());
	// The cached cursors go before the subsystem they belong to.
	curCursor.set(nullptr);
	systemCursors.clear();
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

mouse::Cursor *Mouse::newCursor(image::ImageData *data, int hotx, int hoty)
{
	return new sdl::Cursor(data, hotx, hoty);
}

mouse::Cursor *Mouse::getSystemCursor(Cursor::SystemCursor type)
{
	auto it = systemCursors.find(type);
	if (it != systemCursors.end())
		return it->second.get();
	StrongRef<mouse::Cursor> cursor(new sdl::Cursor(type), StrongRef<mouse::Cursor>::ACQUIRE);
	systemCursors[type] = cursor;
	return cursor.get();
}

void Mouse::setCursor(mouse::Cursor *cursor)
{
	curCursor.set(cursor);
	SDL_SetCursor((SDL_Cursor *) cursor->getHandle());
}

void Mouse::setCursor()
{
	curCursor.set(nullptr);
	SDL_SetCursor(SDL_GetDefaultCursor());
}

bool Mouse::hasCursor() const
{
	return SDL_GetDefaultCursor() != nullptr;
}

void Mouse::getPosition(double &x, double &y) const
{
	int wx = 0, wy = 0;
	if (!automation::getScriptedMousePosition(wx, wy))
		SDL_GetMouseState(&wx, &wy);
	x = wx;
	y = wy;
	if (window::Window *w = getWindow())
		w->windowToPixelCoords(&x, &y);
}

void Mouse::setPosition(double x, double y)
{
	window::Window *w = getWindow();
	if (w != nullptr)
		w->pixelToWindowCoords(&x, &y);
	SDL_Window *handle = w ? (SDL_Window *) w->getHandle() : nullptr;
	SDL_WarpMouseInWindow(handle, (int) x, (int) y);
	// The warp is what the pointer says from now on, also in scripted runs.
	automation::forgetScriptedMousePosition();
	SDL_PumpEvents();
}

bool Mouse::isDown(const int *buttons, int count) const
{
	Uint32 state = SDL_GetMouseState(nullptr, nullptr) | automation::getScriptedMouseButtons();
	for (int i = 0; i < count; i++)
	{
		int b = buttons[i];
		// The engine numbers right 2 and middle 3, SDL the other way round.
		if (b == 2)
			b = SDL_BUTTON_RIGHT;
		else if (b == 3)
			b = SDL_BUTTON_MIDDLE;
		if (b >= 1 && b <= 32 && (state & SDL_BUTTON(b)) != 0)
			return true;
	}
	return false;
}

void Mouse::setVisible(bool visible)
{
	SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool Mouse::isVisible() const
{
	return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

void Mouse::setGrabbed(bool grab)
{
	if (window::Window *w = getWindow())
		w->setMouseGrab(grab);
}

bool Mouse::isGrabbed() const
{
	window::Window *w = getWindow();
	return w != nullptr && w->isMouseGrabbed();
}

bool Mouse::setRelativeMode(bool relative)
{
	return SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) == 0;
}

bool Mouse::getRelativeMode() const
{
	return SDL_GetRelativeMouseMode() != SDL_FALSE;
}

} // sdl
} // mouse
} // voze
