#pragma once

#include "common/Object.h"

#include <string>
#include <vector>

namespace voze
{
namespace joystick
{

// A controller: raw axes, buttons and hats, the standard gamepad layout when
// it has one, and vibration. Indices are 0-based here and 1-based in Lua.
class Joystick : public Object
{
public:
	enum Hat
	{
		HAT_INVALID,
		HAT_CENTERED,
		HAT_UP,
		HAT_RIGHT,
		HAT_DOWN,
		HAT_LEFT,
		HAT_RIGHTUP,
		HAT_RIGHTDOWN,
		HAT_LEFTUP,
		HAT_LEFTDOWN,
		HAT_MAX_ENUM = 16
	};

	enum GamepadAxis
	{
		GAMEPAD_AXIS_INVALID,
		GAMEPAD_AXIS_LEFTX,
		GAMEPAD_AXIS_LEFTY,
		GAMEPAD_AXIS_RIGHTX,
		GAMEPAD_AXIS_RIGHTY,
		GAMEPAD_AXIS_TRIGGERLEFT,
		GAMEPAD_AXIS_TRIGGERRIGHT,
		GAMEPAD_AXIS_MAX_ENUM = 8
	};

	enum GamepadButton
	{
		GAMEPAD_BUTTON_INVALID,
		GAMEPAD_BUTTON_A,
		GAMEPAD_BUTTON_B,
		GAMEPAD_BUTTON_X,
		GAMEPAD_BUTTON_Y,
		GAMEPAD_BUTTON_BACK,
		GAMEPAD_BUTTON_GUIDE,
		GAMEPAD_BUTTON_START,
		GAMEPAD_BUTTON_LEFTSTICK,
		GAMEPAD_BUTTON_RIGHTSTICK,
		GAMEPAD_BUTTON_LEFTSHOULDER,
		GAMEPAD_BUTTON_RIGHTSHOULDER,
		GAMEPAD_BUTTON_DPAD_UP,
		GAMEPAD_BUTTON_DPAD_DOWN,
		GAMEPAD_BUTTON_DPAD_LEFT,
		GAMEPAD_BUTTON_DPAD_RIGHT,
		GAMEPAD_BUTTON_MAX_ENUM = 32
	};

	enum InputType
	{
		INPUT_TYPE_AXIS,
		INPUT_TYPE_BUTTON,
		INPUT_TYPE_HAT,
		INPUT_TYPE_MAX_ENUM
	};

	// A gamepad axis or button.
	struct GamepadInput
	{
		InputType type; // axis or button
		union
		{
			GamepadAxis axis;
			GamepadButton button;
		};
	};

	// An axis, button or hat direction of the raw joystick.
	struct JoystickInput
	{
		InputType type;
		int index;
		Hat hat; // for hats
	};

	~Joystick() override {}

	virtual bool isConnected() const = 0;
	virtual const char *getName() const = 0;
	virtual int getID() const = 0;         // the permanent 0-based number
	virtual int getInstanceID() const = 0; // SDL's while connected, -1 otherwise
	virtual const std::string &getGUID() const = 0;

	virtual int getAxisCount() const = 0;
	virtual int getButtonCount() const = 0;
	virtual int getHatCount() const = 0;

	virtual float getAxis(int axis) const = 0;
	virtual std::vector<float> getAxes() const = 0;
	virtual Hat getHat(int hat) const = 0;
	// Out-of-range buttons are ignored.
	virtual bool isDown(const std::vector<int> &buttons) const = 0;

	virtual bool isGamepad() const = 0;
	virtual float getGamepadAxis(GamepadAxis axis) const = 0;
	virtual bool isGamepadDown(const std::vector<GamepadButton> &buttons) const = 0;

	virtual bool isVibrationSupported() = 0;
	virtual bool setVibration(float left, float right, double duration = -1.0) = 0;
	virtual bool setVibration() = 0;
	virtual void getVibration(float &left, float &right) = 0;

	// 0 below 0.01 in size, +-1 beyond 0.99: SDL's readings never quite rest
	// at the centre or reach the ends.
	static float clampval(float x);

	static bool getConstant(const char *in, Hat &out);
	static bool getConstant(Hat in, const char *&out);
	static bool getConstant(const char *in, GamepadAxis &out);
	static bool getConstant(GamepadAxis in, const char *&out);
	static bool getConstant(const char *in, GamepadButton &out);
	static bool getConstant(GamepadButton in, const char *&out);
	static bool getConstant(const char *in, InputType &out);
	static bool getConstant(InputType in, const char *&out);
};

} // joystick
} // voze
