#pragma once

#include "common/Module.h"
#include "modules/mouse/Cursor.h"

namespace voze
{
namespace image
{
class ImageData;
}
namespace mouse
{

// The pointer, its buttons and its cursors. Positions are in pixels.
class Mouse : public Module
{
public:
	~Mouse() override {}

	ModuleType getModuleType() const override { return M_MOUSE; }

	// New cursors carry one reference for the caller.
	virtual Cursor *newCursor(image::ImageData *data, int hotx, int hoty) = 0;
	// Cached: the same object for the same type while the module lives.
	virtual Cursor *getSystemCursor(Cursor::SystemCursor type) = 0;

	virtual void setCursor(Cursor *cursor) = 0;
	virtual void setCursor() = 0;
	virtual Cursor *getCursor() const = 0;
	virtual bool hasCursor() const = 0;

	virtual void getPosition(double &x, double &y) const = 0;
	virtual void setPosition(double x, double y) = 0;

	// Buttons 1 left, 2 right, 3 middle, then the further ones; any number
	// outside 1..32 is never down.
	virtual bool isDown(const int *buttons, int count) const = 0;

	virtual void setVisible(bool visible) = 0;
	virtual bool isVisible() const = 0;
	virtual void setGrabbed(bool grab) = 0;
	virtual bool isGrabbed() const = 0;
	virtual bool setRelativeMode(bool relative) = 0;
	virtual bool getRelativeMode() const = 0;
};

} // mouse
} // voze
