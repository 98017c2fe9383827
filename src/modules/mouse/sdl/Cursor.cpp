/*
 * Builds SDL cursors from image pixels or from a system shape and frees them on destruction. A
 * constructor either ends with a usable SDL cursor or throws.
 */
#include "modules/mouse/sdl/Cursor.h"
#include "modules/image/ImageData.h"
#include "common/Exception.h"

#include <SDL.h>

#include <mutex>

namespace voze
{
namespace mouse
{
namespace sdl
{

Cursor::Cursor(image::ImageData *data, int hotx, int hoty)
	: type(CURSORTYPE_IMAGE)
	, systemType(CURSOR_MAX_ENUM)
{
	// Held until the constructor ends, so other threads that take this mutex cannot change the
	// pixels while SDL reads them.
	std::lock_guard<std::recursive_mutex> lock(data->getMutex());
	int w = data->getWidth(), h = data->getHeight();
	// A view of the pixels (RGBA bytes), not a copy.
	SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(data->getData(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
	if (surface == nullptr)
		throw Exception("Cannot create cursor: out of memory!");
	cursor = SDL_CreateColorCursor(surface, hotx, hoty);
	// SDL has made its own cursor from the pixels, so the view can go, and it goes before the
	// check so that a failure does not leak it.
	SDL_FreeSurface(surface);
	if (cursor == nullptr)
		throw Exception("Cannot create cursor: %s", SDL_GetError());
}

Cursor::Cursor(SystemCursor type)
	: type(CURSORTYPE_SYSTEM)
	, systemType(type)
{
	// Also rejects CURSOR_MAX_ENUM, the marker for image cursors, before the cast to SDL's enum.
	if (type < 0 || type >= CURSOR_MAX_ENUM)
		throw Exception("Cannot create system cursor: invalid type.");
	cursor = SDL_CreateSystemCursor((SDL_SystemCursor) type);
	if (cursor == nullptr)
		throw Exception("Cannot create system cursor: %s", SDL_GetError());
}

Cursor::~Cursor()
{
	if (cursor != nullptr)
		SDL_FreeCursor(cursor);
}

} // sdl
} // mouse
} // voze
