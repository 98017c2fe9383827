/*
 * Declares the SDL keyboard, which serves both the engine's keyboard interface and the event
 * hooks. Key repeat is the one setting stored here; key state and text input are asked from SDL.
 */
#pragma once

#include "modules/keyboard/Keyboard.h"
#include "modules/event/hooks.h"

namespace voze
{
namespace keyboard
{
namespace sdl
{

class Keyboard final : public keyboard::Keyboard, public event::KeyboardHooks
{
public:
	Keyboard();
	~Keyboard() override;

	const char *getName() const override { return "voze.keyboard.sdl"; }

	// Only records the flag; SDL is not told about it.
	void setKeyRepeat(bool enable) override { keyRepeat = enable; }
	bool hasKeyRepeat() const override { return keyRepeat; }

	void setTextInput(bool enable) override;
	void setTextInput(bool enable, double x, double y, double w, double h) override;
	bool hasTextInput() const override;
	bool hasScreenKeyboard() const override;

	bool isDown(const char *const *keys, int count) const override;
	bool isScancodeDown(const char *const *scancodes, int count) const override;

	// Both conversions throw for a name they do not know.
	const char *getScancodeFromKey(const char *key) const override;
	const char *getKeyFromScancode(const char *scancode) const override;

private:
	bool keyRepeat = false;
};

} // sdl
} // keyboard
} // voze
