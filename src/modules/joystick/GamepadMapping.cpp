/*
 * Splits a gamepad mapping string into its GUID, name, platform and an ordered list of key and
 * value pairs, and joins them again without the platform. The order of the pairs survives both
 * edits and writing.
 */
#include "modules/joystick/GamepadMapping.h"

#include <algorithm>
#include <sstream>

namespace voze
{
namespace joystick
{

GamepadMapping::GamepadMapping(const std::string &text)
{
	std::vector<std::string> fields;
	std::stringstream ss(text);
	std::string field;
	// A final comma adds no empty field, because getline stops at the end of the text.
	while (std::getline(ss, field, ','))
		fields.push_back(field);

	if (fields.size() > 0)
		guid = fields[0];
	if (fields.size() > 1)
		name = fields[1];
	for (size_t i = 2; i < fields.size(); i++)
	{
		const std::string &f = fields[i];
		size_t colon = f.find(':');
		if (f.empty() || colon == std::string::npos)
			continue;
		std::string key = f.substr(0, colon);
		// Only the first colon separates, so later ones stay in the value.
		std::string value = f.substr(colon + 1);
		if (key == "platform")
			platform = value;
		else
			entries.emplace_back(key, value);
	}
}

GamepadMapping::GamepadMapping(const std::string &guid, const std::string &name)
	: guid(guid)
	, name(name)
{
}

std::string GamepadMapping::get(const std::string &key) const
{
	for (const auto &e : entries)
	{
		if (e.first == key)
			return e.second;
	}
	return std::string();
}

void GamepadMapping::set(const std::string &key, const std::string &value)
{
	// Runs before the key is looked up: with a:b0 stored, set("b", "b0") drops a and then adds
	// b:b0.
	entries.erase(std::remove_if(entries.begin(), entries.end(),
	                             [&](const std::pair<std::string, std::string> &e) { return e.second == value && e.first != key; }),
	              entries.end());
	for (auto &e : entries)
	{
		if (e.first == key)
		{
			e.second = value;
			return;
		}
	}
	entries.emplace_back(key, value);
}

std::string GamepadMapping::toString() const
{
	std::string s = guid + "," + name + ",";
	for (const auto &e : entries)
		s += e.first + ":" + e.second + ",";
	return s;
}

} // joystick
} // voze
