#pragma once

#include "common/Module.h"

#include <string>

namespace voze
{
namespace keyboard
{

// Key and scancode state between events, key repeat, text input, and the
// conversion between keys (what the layout prints) and scancodes (where the
// key sits). Keys and scancodes are given by their engine names.
class Keyboard : public Module
{
public:
	~Keyboard() override {}

	ModuleType getModuleType() const override { return M_KEYBOARD; }

	virtual void setKeyRepeat(bool enable) = 0;
	virtual bool hasKeyRepeat() const = 0;

	// With an area (pixels), it becomes the text input area first.
	virtual void setTextInput(bool enable) = 0;
	virtual void setTextInput(bool enable, double x, double y, double w, double h) = 0;
	virtual bool hasTextInput() const = 0;
	virtual bool hasScreenKeyboard() const = 0;

	// True when any named key is held; unknown names are ignored.
	virtual bool isDown(const char *const *keys, int count) const = 0;
	virtual bool isScancodeDown(const char *const *scancodes, int count) const = 0;

	// Throw Exception for an unknown name; "unknown" when there is no match.
	virtual const char *getScancodeFromKey(const char *key) const = 0;
	virtual const char *getKeyFromScancode(const char *scancode) const = 0;
};

} // keyboard
} // voze
