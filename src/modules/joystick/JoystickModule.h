#pragma once

#include "common/Module.h"
#include "modules/joystick/Joystick.h"

#include <string>

namespace voze
{
namespace joystick
{

class JoystickModule : public Module
{
public:
	~JoystickModule() override {}

	ModuleType getModuleType() const override { return M_JOYSTICK; }

	// The connected joysticks, by 0-based index.
	virtual Joystick *getJoystick(int index) = 0;
	virtual int getJoystickCount() const = 0;

	// Whether SDL accepted the changed mapping. Throws Exception for a bad
	// GUID or an empty bind.
	virtual bool setGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput jinput) = 0;
	// False when the input is not bound.
	virtual bool getGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput &jinput) = 0;
	// Throws "Invalid gamepad mappings." when no line could be used.
	virtual void loadGamepadMappings(const std::string &text) = 0;
	virtual std::string saveGamepadMappings() = 0;
};

} // joystick
} // voze
