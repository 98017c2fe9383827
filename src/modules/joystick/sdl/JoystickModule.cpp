/*
 * Keeps the engine's joystick objects in step with SDL's devices and edits SDL's gamepad mappings.
 * One list holds the objects kept for reuse, in order of their permanent number; a second holds
 * those now connected, which is what indices refer to. Mapping calls fetch SDL's current text for
 * a GUID, change or read one bind in it and, for a change, hand it back to SDL, after which open
 * joysticks may become gamepads. GUIDs of gamepads seen or mapped are remembered so that saving
 * knows which mappings to write.
 */
#include "modules/joystick/sdl/JoystickModule.h"
#include "modules/joystick/GamepadMapping.h"
#include "host/sdl/padnames.h"
#include "common/Exception.h"

#include <SDL.h>

#include <algorithm>
#include <sstream>

namespace voze
{
namespace joystick
{
namespace sdl
{

namespace
{

std::string guidOfDevice(int deviceIndex)
{
	char text[33];
	SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), text, sizeof(text));
	return text;
}

std::string takeString(char *m)
{
	// SDL returns null when there is no mapping, and building a string from null is not allowed.
	// Otherwise the text is SDL's allocation and is freed here once copied.
	if (m == nullptr)
		return std::string();
	std::string s = m;
	SDL_free(m);
	return s;
}

bool sameGUID(std::string a, std::string b)
{
	// Hex digits may come in either case, so both are lowered; the parameters are copies, and the
	// callers' strings stay as they were.
	std::transform(a.begin(), a.end(), a.begin(), ::tolower);
	std::transform(b.begin(), b.end(), b.begin(), ::tolower);
	return a == b;
}

// SDL's mapping for a GUID, "" when it has none. SDL's own lookup misses
// GUIDs of shapes it does not expect and those with a CRC part (characters
// 4 to 7, which it files the mapping without), so its list is searched too;
// the mappings SDL makes itself for a device (virtual controllers) exist
// only for the device.
std::string sdlMapping(const std::string &guid)
{
	std::string m = takeString(SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str())));
	if (!m.empty())
		return m;
	// Characters 4 to 7 are zeroed to match how SDL files it: a GUID starting 0300abcd is also
	// looked up as 03000000.
	std::string nocrc = guid;
	if (nocrc.size() == 32)
		nocrc.replace(4, 4, "0000");
	// The newest first: SDL appends a GUID it could not find again.
	for (int i = SDL_GameControllerNumMappings() - 1; i >= 0; i--)
	{
		std::string candidate = takeString(SDL_GameControllerMappingForIndex(i));
		// A mapping line starts with its GUID, up to the first comma.
		std::string g = candidate.substr(0, candidate.find(','));
		if (sameGUID(g, guid) || sameGUID(g, nocrc))
			return candidate;
	}
	// Last resort, for mappings that SDL ties to a connected device and does not list.
	for (int d = 0; d < SDL_NumJoysticks(); d++)
	{
		if (guidOfDevice(d) == guid)
			return takeString(SDL_GameControllerMappingForDeviceIndex(d));
	}
	return std::string();
}

void checkGUID(const std::string &guid)
{
	if (guid.length() != 32)
		throw Exception("Invalid joystick GUID: %s", guid.c_str());
}

// SDL's name for a gamepad axis or button.
std::string sdlInputName(Joystick::GamepadInput in)
{
	const char *s = nullptr;
	// The type is tested before the value because it tells which member of the union is set. A
	// hat, or a value out of range, leaves s null and throws below.
	if (in.type == Joystick::INPUT_TYPE_AXIS && in.axis > Joystick::GAMEPAD_AXIS_INVALID && in.axis <= Joystick::GAMEPAD_AXIS_TRIGGERRIGHT)
		s = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis) (in.axis - 1));
	else if (in.type == Joystick::INPUT_TYPE_BUTTON && in.button > Joystick::GAMEPAD_BUTTON_INVALID && in.button <= Joystick::GAMEPAD_BUTTON_DPAD_RIGHT)
		s = SDL_GameControllerGetStringForButton((SDL_GameControllerButton) (in.button - 1));
	if (s == nullptr)
		throw Exception("Invalid gamepad axis/button.");
	return s;
}

std::string bindText(const Joystick::JoystickInput &in)
{
	// An empty result means the input cannot be written as a bind; setGamepadMapping turns it into
	// an exception.
	if (in.index < 0)
		return std::string();
	switch (in.type)
	{
	case Joystick::INPUT_TYPE_AXIS:
		return "a" + std::to_string(in.index);
	case Joystick::INPUT_TYPE_BUTTON:
		return "b" + std::to_string(in.index);
	case Joystick::INPUT_TYPE_HAT:
	{
		Uint8 bits = Joystick::getBitsFromHat(in.hat);
		// Zero bits are right for the centred hat only; for another value they mean the hat has no
		// SDL bits. Hat 0 pushed up becomes "h0.1".
		if (in.hat == Joystick::HAT_INVALID || (bits == 0 && in.hat != Joystick::HAT_CENTERED))
			return std::string();
		return "h" + std::to_string(in.index) + "." + std::to_string(bits);
	}
	default:
		return std::string();
	}
}

// The reverse of bindText; SDL's half-axis and inversion marks are ignored.
bool parseBind(std::string text, Joystick::JoystickInput &in)
{
	// "+a2~" is read as plain "a2".
	if (!text.empty() && (text[0] == '+' || text[0] == '-'))
		text.erase(0, 1);
	if (!text.empty() && text.back() == '~')
		text.pop_back();
	if (text.size() < 2)
		return false;
	char kind = text[0];
	int index = 0, bits = 0;
	char dot = 0;
	std::istringstream ss(text.substr(1));
	// Reading the number stops at the dot, so "h0.4" leaves ".4" for the hat case, which yields
	// hat 0, down.
	if (!(ss >> index) || index < 0)
		return false;
	switch (kind)
	{
	case 'a':
		in.type = Joystick::INPUT_TYPE_AXIS;
		break;
	case 'b':
		in.type = Joystick::INPUT_TYPE_BUTTON;
		break;
	case 'h':
		if (!(ss >> dot >> bits) || dot != '.')
			return false;
		in.type = Joystick::INPUT_TYPE_HAT;
		in.hat = Joystick::getHatFromBits((Uint8) bits);
		if (in.hat == Joystick::HAT_INVALID)
			return false;
		break;
	default:
		return false;
	}
	// Set last, once the rest has parsed. On a false return the type or hat may already have been
	// written, so the result counts only on true.
	in.index = index;
	return true;
}

} // anonymous namespace

JoystickModule::JoystickModule()
{
	if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0)
		throw Exception("Could not initialize SDL joystick subsystem (%s)", SDL_GetError());

	// Picks up the devices that are already plugged in; should SDL announce them again by event,
	// addJoystick finds the existing object.
	for (int i = 0; i < SDL_NumJoysticks(); i++)
		addJoystick(i);

	SDL_JoystickEventState(SDL_ENABLE);
	SDL_GameControllerEventState(SDL_ENABLE);
}

JoystickModule::~JoystickModule()
{
	for (Joystick *stick : allSticks)
	{
		// Closed explicitly because someone else may still hold a reference, and the handles have
		// to be gone before the subsystem quits below.
		stick->close();
		stick->release();
	}
	SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

joystick::Joystick *JoystickModule::getJoystick(int index)
{
	return index >= 0 && index < (int) activeSticks.size() ? activeSticks[index] : nullptr;
}

int JoystickModule::getIndex(const joystick::Joystick *stick) const
{
	for (size_t i = 0; i < activeSticks.size(); i++)
	{
		if (activeSticks[i] == stick)
			return (int) i;
	}
	return -1;
}

Object *JoystickModule::getJoystickFromID(SDL_JoystickID id)
{
	for (Joystick *stick : activeSticks)
	{
		// A closed joystick has instance id -1, but those are not in this list.
		if (stick->getInstanceID() == id)
			return stick;
	}
	return nullptr;
}

Object *JoystickModule::addJoystick(int deviceIndex)
{
	// Returns the object for the device, or null when the index is out of range or the device
	// cannot be opened. The object may be new, a disconnected one used again, or the one already
	// open for this device.
	if (deviceIndex < 0 || deviceIndex >= SDL_NumJoysticks())
		return nullptr;

	std::string guid = guidOfDevice(deviceIndex);

	// A device that comes back gets the object it had, so Lua keeps it.
	Joystick *stick = nullptr;
	bool reused = false;
	for (Joystick *s : allSticks)
	{
		// Identical models can share a GUID, so the first disconnected match in order of number is
		// taken.
		if (!s->isConnected() && s->getGUID() == guid)
		{
			stick = s;
			reused = true;
			break;
		}
	}
	if (stick == nullptr)
	{
		// The number is the object's position in allSticks: the third object gets 2.
		stick = new Joystick((int) allSticks.size());
		allSticks.push_back(stick);
	}

	// A device can drop out before its removal is handled, leaving its object listed. It is taken
	// out here so that it does not appear twice; it rejoins at the end.
	auto active = std::find(activeSticks.begin(), activeSticks.end(), stick);
	if (active != activeSticks.end())
	{
		stick->close();
		activeSticks.erase(active);
	}

	// Undoes a failed or duplicate add. A reused object stays in allSticks with its number; a new
	// one is the last entry, so removing it shifts no other number.
	auto discard = [&]() {
		stick->close();
		if (!reused)
		{
			allSticks.erase(std::find(allSticks.begin(), allSticks.end(), stick));
			stick->release();
		}
	};

	if (!stick->open(deviceIndex))
	{
		discard();
		return nullptr;
	}

	// SDL already reported this device (it hands out one handle per device).
	for (Joystick *other : activeSticks)
	{
		if (other->getHandle() == stick->getHandle())
		{
			// Opening the same device twice raises SDL's open count; the close in discard lowers
			// it again, and the other object keeps a valid handle.
			discard();
			return other;
		}
	}

	if (stick->isGamepad())
		recentGamepadGUIDs.insert(stick->getGUID());
	activeSticks.push_back(stick);
	return stick;
}

void JoystickModule::removeJoystick(Object *object)
{
	// Only the active entry goes. The object stays in allSticks, where addJoystick can find it by
	// GUID when the device returns.
	auto it = std::find(activeSticks.begin(), activeSticks.end(), object);
	if (it == activeSticks.end())
		return;
	(*it)->close();
	activeSticks.erase(it);
}

const char *JoystickModule::getHatName(Uint8 hat) const
{
	return host::sdl::getHatName(hat);
}

const char *JoystickModule::getGamepadAxisName(SDL_GameControllerAxis axis) const
{
	return host::sdl::getGamepadAxisName(axis);
}

const char *JoystickModule::getGamepadButtonName(SDL_GameControllerButton button) const
{
	return host::sdl::getGamepadButtonName(button);
}

void JoystickModule::checkGamepads(const std::string &guid)
{
	// A joystick opened before its mapping existed has no controller handle; this gives it one
	// without reopening the joystick.
	for (int d = 0; d < SDL_NumJoysticks(); d++)
	{
		if (guidOfDevice(d) != guid || !SDL_IsGameController(d))
			continue;
		// The GUID alone does not identify a device when two of the same model are connected, so
		// the handles are compared too.
		SDL_Joystick *handle = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(d));
		for (Joystick *stick : activeSticks)
		{
			if (stick->getGUID() == guid && !stick->isGamepad() && stick->getHandle() == handle)
				stick->openGamepad(d);
		}
	}
}

bool JoystickModule::setGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput jinput)
{
	checkGUID(guid);
	std::string current = sdlMapping(guid);
	// Starts from SDL's present mapping, so the other binds survive a change to one of them.
	GamepadMapping mapping = current.empty() ? GamepadMapping(guid, "Controller") : GamepadMapping(current);

	std::string bind = bindText(jinput);
	if (bind.empty())
		throw Exception("Invalid joystick input value.");
	mapping.set(sdlInputName(gpinput), bind);

	// SDL returns 1 for an added mapping, 0 for an updated one and -1 for an error, so 0 counts as
	// success.
	bool accepted = SDL_GameControllerAddMapping(mapping.toString().c_str()) != -1;
	if (accepted)
	{
		recentGamepadGUIDs.insert(guid);
		checkGamepads(guid);
	}
	return accepted;
}

bool JoystickModule::getGamepadMapping(const std::string &guid, Joystick::GamepadInput gpinput, Joystick::JoystickInput &jinput)
{
	checkGUID(guid);
	std::string current = sdlMapping(guid);
	if (current.empty())
		return false;
	std::string bind = GamepadMapping(current).get(sdlInputName(gpinput));
	// A bind that parseBind cannot express is reported like a missing one.
	return !bind.empty() && parseBind(bind, jinput);
}

void JoystickModule::loadGamepadMappings(const std::string &text)
{
	const std::string platformField = "platform:";
	std::stringstream ss(text);
	std::string line;
	int handled = 0;
	while (std::getline(ss, line))
	{
		// getline splits at the newline only, so text with Windows line ends keeps a carriage
		// return.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;

		size_t p = line.find(platformField);
		if (p != std::string::npos && p > 0)
		{
			size_t start = p + platformField.size();
			size_t end = line.find(',', start);
			std::string platform = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
			if (platform != SDL_GetPlatform())
			{
				// Meant for another platform: understood, not used.
				handled++;
				continue;
			}
			// Cuts the field together with its comma: "a:b0,platform:Linux," becomes "a:b0,".
			line.erase(p, end == std::string::npos ? std::string::npos : end + 1 - p);
		}

		if (SDL_GameControllerAddMapping(line.c_str()) != -1)
		{
			std::string guid = line.substr(0, line.find(','));
			recentGamepadGUIDs.insert(guid);
			checkGamepads(guid);
			handled++;
		}
	}
	// Lines for other platforms count as handled, so text made only of those is accepted, while
	// empty text or comments alone throw.
	if (handled == 0)
		throw Exception("Invalid gamepad mappings.");
}

std::string JoystickModule::saveGamepadMappings()
{
	std::string text;
	for (const std::string &guid : recentGamepadGUIDs)
	{
		// Asks SDL now instead of keeping the text from earlier, so later changes to a mapping are
		// included.
		std::string current = sdlMapping(guid);
		if (current.empty())
			continue;
		// The platform field lets loadGamepadMappings skip the line when the text is loaded on
		// another platform.
		text += GamepadMapping(current).toString() + "platform:" + SDL_GetPlatform() + ",\n";
	}
	return text;
}

} // sdl
} // joystick
} // voze
