/*
 * Wraps one SDL joystick, with its game controller and haptic device when it has them, behind the
 * engine's interface. The object outlives its device: closing drops the handles but keeps the
 * number, GUID and name, so the same object can be opened again when the device returns. Readings
 * check the connection first and give zero, false or an invalid hat without one. The haptic device
 * is opened only when vibration is first needed.
 */
#include "modules/joystick/sdl/Joystick.h"
#include "modules/joystick/sdl/Haptic.h"
#include "host/sdl/padnames.h"

#include <SDL.h>

namespace voze
{
namespace joystick
{
namespace sdl
{

Joystick::Joystick(int id)
	: stickId(id)
{
}

Joystick::~Joystick()
{
	close();
}

bool Joystick::open(int deviceIndex)
{
	// Releases the old handles before they are overwritten; if opening then fails, the object is
	// left disconnected.
	close();

	joyhandle = SDL_JoystickOpen(deviceIndex);
	if (joyhandle == nullptr)
		return false;

	instanceId = SDL_JoystickInstanceID(joyhandle);
	// 32 hex digits and the terminating zero.
	char text[33];
	SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joyhandle), text, sizeof(text));
	guid = text;
	isVirtual = SDL_JoystickIsVirtual(deviceIndex) == SDL_TRUE;

	openGamepad(deviceIndex);

	const char *n = SDL_JoystickName(joyhandle);
	if (n == nullptr && controller != nullptr)
		n = SDL_GameControllerName(controller);
	name = n ? n : "";
	return true;
}

bool Joystick::openGamepad(int deviceIndex)
{
	if (!SDL_IsGameController(deviceIndex))
		return false;
	// SDL counts the opens of a controller, so the earlier one is given back to keep a single open
	// per object.
	if (controller != nullptr)
		SDL_GameControllerClose(controller);
	controller = SDL_GameControllerOpen(deviceIndex);
	return controller != nullptr;
}

void Joystick::close()
{
	// The haptic device was opened from the joystick handle, so it has to go first.
	haptic.reset();
	if (controller != nullptr)
		SDL_GameControllerClose(controller);
	if (joyhandle != nullptr)
		SDL_JoystickClose(joyhandle);
	controller = nullptr;
	joyhandle = nullptr;
	instanceId = -1;
	// Otherwise the old strengths and end time would carry over to the next device opened in this
	// object.
	vibration.clear();
}

bool Joystick::isConnected() const
{
	// The handle stays non-null after unplugging until close is called, so SDL is asked as well.
	return joyhandle != nullptr && SDL_JoystickGetAttached(joyhandle) == SDL_TRUE;
}

const char *Joystick::getName() const
{
	return name.c_str();
}

int Joystick::getAxisCount() const
{
	return isConnected() ? SDL_JoystickNumAxes(joyhandle) : 0;
}

int Joystick::getButtonCount() const
{
	return isConnected() ? SDL_JoystickNumButtons(joyhandle) : 0;
}

int Joystick::getHatCount() const
{
	return isConnected() ? SDL_JoystickNumHats(joyhandle) : 0;
}

float Joystick::getAxis(int axis) const
{
	if (!isConnected() || axis < 0 || axis >= getAxisCount())
		return 0.0f;
	// -32768 gives -1 exactly; 32767 gives 0.99997, which clampval raises to 1.
	return clampval(SDL_JoystickGetAxis(joyhandle, axis) / 32768.0f);
}

std::vector<float> Joystick::getAxes() const
{
	std::vector<float> axes;
	int count = getAxisCount();
	for (int i = 0; i < count; i++)
		axes.push_back(getAxis(i));
	return axes;
}

Joystick::Hat Joystick::getHatFromBits(Uint8 bits)
{
	Hat hat;
	const char *name = host::sdl::getHatName(bits);
	// Goes from bits to name to enum; hat is read only after getConstant has filled it.
	return name != nullptr && getConstant(name, hat) ? hat : HAT_INVALID;
}

Uint8 Joystick::getBitsFromHat(Hat hat)
{
	const char *name = nullptr;
	Uint8 bits = 0;
	if (getConstant(hat, name))
		host::sdl::getHatFromName(name, bits);
	// 0 means both the centred hat and a hat without a name, so callers must tell the two apart by
	// the enum.
	return bits;
}

Joystick::Hat Joystick::getHat(int hat) const
{
	if (!isConnected() || hat < 0 || hat >= getHatCount())
		return HAT_INVALID;
	return getHatFromBits(SDL_JoystickGetHat(joyhandle, hat));
}

bool Joystick::isDown(const std::vector<int> &buttons) const
{
	if (!isConnected())
		return false;
	int count = getButtonCount();
	for (int b : buttons)
	{
		// One pressed button is enough; the list is not a combination.
		if (b >= 0 && b < count && SDL_JoystickGetButton(joyhandle, b) == 1)
			return true;
	}
	return false;
}

float Joystick::getGamepadAxis(GamepadAxis axis) const
{
	if (!isConnected() || controller == nullptr || axis <= GAMEPAD_AXIS_INVALID || axis > GAMEPAD_AXIS_TRIGGERRIGHT)
		return 0.0f;
	// The engine's axes start at 1 and SDL's at 0, hence the range check above and the subtraction
	// here.
	Sint16 value = SDL_GameControllerGetAxis(controller, (SDL_GameControllerAxis) (axis - 1));
	return clampval(value / 32768.0f);
}

bool Joystick::isGamepadDown(const std::vector<GamepadButton> &buttons) const
{
	if (!isConnected() || controller == nullptr)
		return false;
	for (GamepadButton b : buttons)
	{
		if (b > GAMEPAD_BUTTON_INVALID && b <= GAMEPAD_BUTTON_DPAD_RIGHT
		    && SDL_GameControllerGetButton(controller, (SDL_GameControllerButton) (b - 1)) == 1)
			return true;
	}
	return false;
}

joystick::Haptic *Joystick::openHaptic()
{
	if (!isConnected())
		return nullptr;
	// When opening fails the pointer stays empty, so the next call tries again.
	if (!haptic)
	{
		// Virtual controllers (scripted input) have no motors; they vibrate
		// into a stand-in that prints what it is asked to play.
		if (isVirtual)
			haptic.reset(new RecordingHaptic(name.c_str()));
		else
			haptic.reset(sdl::Haptic::open(joyhandle));
	}
	return haptic.get();
}

bool Joystick::isVibrationSupported()
{
	return Vibration::isSupported(openHaptic(), isGamepad());
}

bool Joystick::setVibration(float left, float right, double duration)
{
	// The negated tests treat NaN as zero. Stopping uses the device only if it is already open, as
	// there is no need to open one just to silence it.
	if (!(left > 0.0f) && !(right > 0.0f))
		return vibration.set(haptic.get(), isGamepad(), 0.0f, 0.0f, duration);
	return vibration.set(openHaptic(), isGamepad(), left, right, duration);
}

bool Joystick::setVibration()
{
	return vibration.set(haptic.get(), isGamepad(), 0.0f, 0.0f, -1.0);
}

void Joystick::getVibration(float &left, float &right)
{
	// Reading does not open the device either; without one, both strengths come out as 0.
	vibration.get(haptic.get(), left, right);
}

} // sdl
} // joystick
} // voze
