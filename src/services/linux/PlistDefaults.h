#pragma once

// The desktop stand-in for the app's user defaults: one property-list file
// (XML or binary) holding a dictionary, in the game's state directory.

#include "services/Platform.h"
#include "services/linux/Plist.h"

#include <string>
#include <vector>

namespace voze
{
namespace services
{
namespace desktop
{

class PlistDefaults : public UserDefaults
{
public:
	// `directory` is resolved when the defaults are first read.
	PlistDefaults() = default;

	std::string dictionariesAsXml(const std::vector<std::string> &keys) override;

	// The dictionary stored under the key; null when missing or not a
	// dictionary.
	Plist dictionaryForKey(const std::string &key);

	static std::string fileName() { return "defaults.plist"; }

	// The whole dictionary of a defaults file; an empty one when the file is
	// missing. Throws voze::Exception when it exists but is no dictionary.
	static Plist load(const std::string &path);
	// Writes the dictionary as an XML property list, replacing the file
	// atomically. Throws voze::Exception.
	static void save(const std::string &path, plist_t dictionary);
};

// Reads a whole file of at most `limit` bytes; throws voze::Exception.
std::string readFile(const std::string &path, size_t limit);
// Replaces a file atomically (temporary file, fsync, rename); throws.
void writeFileAtomically(const std::string &path, const std::string &bytes);

} // desktop
} // services
} // voze
