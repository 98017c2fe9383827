/*
 * Defines the cursor interface that the mouse module and its Lua binding share, independent of
 * SDL.
 */
#pragma once

#include "common/Object.h"
#include "common/StringMap.h"

namespace voze
{
namespace mouse
{

class Cursor : public Object
{
public:
	enum CursorType
	{
		CURSORTYPE_SYSTEM,
		CURSORTYPE_IMAGE,
		// Not a kind of cursor but the number of them, which sizes the name map.
		CURSORTYPE_MAX_ENUM
	};

	// In the order of SDL's system cursors.
	enum SystemCursor
	{
		// sdl::Cursor casts these values straight to SDL_SystemCursor, so a reordered or inserted
		// entry would select the wrong shape.
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_WAIT,
		CURSOR_CROSSHAIR,
		CURSOR_WAITARROW,
		CURSOR_SIZENWSE,
		CURSOR_SIZENESW,
		CURSOR_SIZEWE,
		CURSOR_SIZENS,
		CURSOR_SIZEALL,
		CURSOR_NO,
		CURSOR_HAND,
		CURSOR_MAX_ENUM
	};

	~Cursor() override {}

	// Untyped to keep SDL out of this header; the SDL mouse casts it back to SDL_Cursor.
	virtual void *getHandle() const = 0;
	virtual CursorType getType() const = 0;
	// CURSOR_MAX_ENUM for image cursors.
	virtual SystemCursor getSystemType() const = 0;

	static bool getConstant(const char *in, CursorType &out);
	static bool getConstant(CursorType in, const char *&out);
	static bool getConstant(const char *in, SystemCursor &out);
	static bool getConstant(SystemCursor in, const char *&out);
};

} // mouse
} // voze
