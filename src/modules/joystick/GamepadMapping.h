#pragma once

#include <string>
#include <utility>
#include <vector>

namespace voze
{
namespace joystick
{

// One gamepad mapping as SDL writes it: "GUID,name,key:value,key:value,...".
// SDL hands mappings back ending in ",platform:Linux" without a final comma;
// the platform field is kept apart, so entries added later stay separate and
// the text written back names the platform once.
class GamepadMapping
{
public:
	explicit GamepadMapping(const std::string &text);
	GamepadMapping(const std::string &guid, const std::string &name);

	const std::string &getGUID() const { return guid; }
	const std::string &getName() const { return name; }
	const std::string &getPlatform() const { return platform; }

	// The value bound to key, or "" when none.
	std::string get(const std::string &key) const;
	// Binds key to value; any other key bound to the same value loses it.
	void set(const std::string &key, const std::string &value);

	// The mapping without a platform field, ending in a comma.
	std::string toString() const;

private:
	std::string guid;
	std::string name;
	std::string platform;
	std::vector<std::pair<std::string, std::string>> entries;
};

} // joystick
} // voze
