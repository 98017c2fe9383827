/*
 * Declares the SDL joystick backend, which answers queries by index or GUID and also implements
 * the event hooks that add, remove and look up sticks by SDL ID. Two lists are kept: the connected
 * sticks, whose size is the reported count, and a list that holds the references.
 */
#pragma once

#include "modules/joystick/JoystickModule.h"
#include "modules/joystick/sdl/Joystick.h"
#include "modules/event/hooks.h"

#include <list>
#include <set>
#include <vector>

namespace voze
{
namespace joystick
{
namespace sdl
{

class JoystickModule final : public joystick::JoystickModule, public event::JoystickHooks
{
public:
	JoystickModule();
	~JoystickModule() override;

	const char *getName() const override { return "voze.joystick.sdl"; }

	joystick::Joystick *getJoystick(int index) override;
	int getJoystickCount() const override { return (int) activeSticks.size(); }

	bool setGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput jinput) override;
	bool getGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput &jinput) override;
	void loadGamepadMappings(const std::string &text) override;
	std::string saveGamepadMappings() override;

	// 0-based index in the connected list, -1 when not connected.
	int getIndex(const joystick::Joystick *stick) const;

	// event::JoystickHooks
	Object *getJoystickFromID(SDL_JoystickID id) override;
	Object *addJoystick(int deviceIndex) override;
	void removeJoystick(Object *joystick) override;
	float clampval(float value) const override { return Joystick::clampval(value); }
	const char *getHatName(Uint8 hat) const override;
	const char *getGamepadAxisName(SDL_GameControllerAxis axis) const override;
	const char *getGamepadButtonName(SDL_GameControllerButton button) const override;

private:
	// Reopens as gamepads the joysticks with this GUID that SDL now maps.
	void checkGamepads(const std::string &guid);

	// Bare pointers in index order; the counted references sit in allSticks, so a stick has to
	// leave this vector before its reference there is dropped.
	std::vector<Joystick *> activeSticks;
	std::list<Joystick *> allSticks; // one reference each
	// A set, so a GUID that is inserted again is still held once.
	std::set<std::string> recentGamepadGUIDs;
};

} // sdl
} // joystick
} // voze
