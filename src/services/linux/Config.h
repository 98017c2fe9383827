#pragma once

// Settings of the desktop stand-ins, from the JSON file named by
// VOZE_SERVICES_CONFIG. Every setting has a working default without it.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace voze
{
namespace services
{
namespace desktop
{

struct Config
{
	// Game identity naming the state directory ("" when not set here).
	std::string identity;

	std::optional<std::string> locale;
	std::optional<std::string> model;

	bool cloudIdentity = true;
	bool cloudReachable = true;
	int cloudPollMilliseconds = 100;

	// Extra certificate authorities trusted beside the system's.
	std::string httpsCaFile;
	double httpsTimeoutSeconds = 60.0;
	double httpsConnectTimeoutSeconds = 30.0;
	long long httpsMaxBodyBytes = 64ll * 1024 * 1024;
	int httpsMaxRedirects = 16;

	// The whole document, for settings that later families read.
	nlohmann::json document = nlohmann::json::object();
};

// Parses a configuration document. Problems (bad JSON, a value of the wrong
// type) are reported in `problems`, one per line, and leave the defaults.
Config parseConfig(const std::string &text, std::string &problems);

// The configuration of this process (read once).
const Config &config();

// The game identity the runtime chose (the save identity); used when the
// configuration does not name one.
void setRuntimeIdentity(const std::string &identity);

// The directory holding the stand-ins' state, created when missing:
// VOZE_SERVICES_DIR, else $XDG_DATA_HOME/voze/services/<identity>.
// Throws voze::Exception when it cannot be made.
std::string stateDirectory();

// The same for an explicit identity or directory (the command-line tool).
std::string stateDirectoryFor(const std::string &identity);

// The locale from LC_ALL, LC_MESSAGES or LANG without codeset (e.g. "en_US").
std::string localeFromEnvironment();

// Creates the directory and its parents (mode 0700) when missing; throws.
void makeDirectories(const std::string &path);

// True when the identity is usable as one directory name.
bool isValidIdentity(const std::string &identity);

} // desktop
} // services
} // voze
