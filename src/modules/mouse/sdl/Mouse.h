/*
 * Declares the SDL mouse, which holds SDL's video subsystem from construction to destruction and
 * keeps references to the cursors it uses.
 */
#pragma once

#include "modules/mouse/Mouse.h"
#include "common/Object.h"

#include <map>

namespace voze
{
namespace mouse
{
namespace sdl
{

class Mouse final : public mouse::Mouse
{
public:
	Mouse();
	~Mouse() override;

	const char *getName() const override { return "voze.mouse.sdl"; }

	Cursor *newCursor(image::ImageData *data, int hotx, int hoty) override;
	// The cache keeps its reference, so callers must not release the result.
	Cursor *getSystemCursor(Cursor::SystemCursor type) override;

	// Must not be null, as its handle is read at once; the overload without arguments restores the
	// default cursor.
	void setCursor(Cursor *cursor) override;
	void setCursor() override;
	Cursor *getCursor() const override { return curCursor.get(); }
	bool hasCursor() const override;

	void getPosition(double &x, double &y) const override;
	void setPosition(double x, double y) override;

	bool isDown(const int *buttons, int count) const override;

	void setVisible(bool visible) override;
	bool isVisible() const override;
	void setGrabbed(bool grab) override;
	bool isGrabbed() const override;
	bool setRelativeMode(bool relative) override;
	bool getRelativeMode() const override;

private:
	// Keeps the cursor alive while SDL shows it, even if Lua drops its own reference. Null means
	// the default cursor.
	StrongRef<Cursor> curCursor;
	std::map<Cursor::SystemCursor, StrongRef<Cursor>> systemCursors;
};

} // sdl
} // mouse
} // voze
