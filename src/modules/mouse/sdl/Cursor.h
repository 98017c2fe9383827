/*
 * Declares the SDL cursor, which owns one SDL_Cursor and remembers what it was made from.
 */
#pragma once

#include "modules/mouse/Cursor.h"

#include <SDL_mouse.h>

namespace voze
{
namespace image
{
class ImageData;
}
namespace mouse
{
namespace sdl
{

class Cursor final : public mouse::Cursor
{
public:
	// Throw Exception when SDL cannot make the cursor.
	Cursor(image::ImageData *data, int hotx, int hoty);
	explicit Cursor(SystemCursor type);
	~Cursor() override;

	void *getHandle() const override { return cursor; }
	CursorType getType() const override { return type; }
	SystemCursor getSystemType() const override { return systemType; }

private:
	// Owned and freed in the destructor. It starts as null, and both constructors throw if it
	// would stay so.
	SDL_Cursor *cursor = nullptr;
	CursorType type;
	// CURSOR_MAX_ENUM when type is CURSORTYPE_IMAGE.
	SystemCursor systemType;
};

} // sdl
} // mouse
} // voze
