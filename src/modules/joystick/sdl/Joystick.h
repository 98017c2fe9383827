#pragma once

#include "modules/joystick/Joystick.h"
#include "modules/joystick/Vibration.h"

#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>

#include <memory>

namespace voze
{
namespace joystick
{
namespace sdl
{

class Joystick final : public joystick::Joystick
{
public:
	explicit Joystick(int id);
	~Joystick() override;

	// Opens the device at an SDL device index (closing any earlier one).
	bool open(int deviceIndex);
	void close();
	// Opens the device as a game controller if SDL now recognises it.
	bool openGamepad(int deviceIndex);

	SDL_Joystick *getHandle() const { return joyhandle; }

	bool isConnected() const override;
	const char *getName() const override;
	int getID() const override { return stickId; }
	int getInstanceID() const override { return instanceId; }
	const std::string &getGUID() const override { return guid; }

	int getAxisCount() const override;
	int getButtonCount() const override;
	int getHatCount() const override;

	float getAxis(int axis) const override;
	std::vector<float> getAxes() const override;
	Hat getHat(int hat) const override;
	bool isDown(const std::vector<int> &buttons) const override;

	bool isGamepad() const override { return controller != nullptr; }
	float getGamepadAxis(GamepadAxis axis) const override;
	bool isGamepadDown(const std::vector<GamepadButton> &buttons) const override;

	bool isVibrationSupported() override;
	bool setVibration(float left, float right, double duration = -1.0) override;
	bool setVibration() override;
	void getVibration(float &left, float &right) override;

	// The engine hat for SDL's hat bits (HAT_INVALID for other values).
	static Hat getHatFromBits(Uint8 bits);
	static Uint8 getBitsFromHat(Hat hat);

private:
	Haptic *openHaptic();

	int stickId;
	int instanceId = -1;
	SDL_Joystick *joyhandle = nullptr;
	SDL_GameController *controller = nullptr;
	bool isVirtual = false;
	std::unique_ptr<joystick::Haptic> haptic;
	Vibration vibration;
	std::string guid;
	std::string name;
};

} // sdl
} // joystick
} // voze
