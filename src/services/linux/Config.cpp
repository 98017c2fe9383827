#include "services/linux/Config.h"

#include "common/Exception.h"
#include "host/host.h"
#include "services/Platform.h"

#include <cerrno>
#include <climits>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace voze
{
namespace services
{
namespace desktop
{

using nlohmann::json;

namespace
{

// Reads one optional setting of the given JSON type; a value of another type
// is reported and ignored.
template <typename T>
void read(const json &object, const char *section, const char *key, T &out, std::string &problems)
{
	if (!object.is_object() || !object.contains(key))
		return;
	// The type is checked before the value is fetched, because get can throw on a mismatch. An
	// explicit null counts as present and is reported.
	const json &value = object.at(key);
	bool ok = false;
	// Integers are compared with LLONG_MAX first, as a larger unsigned value would not survive
	// get<long long>, and then with the target's own range: 3000000000 for an int exceeds
	// 2147483647 and is refused. Numbers must be above zero, so 0 cannot switch a limit off.
	if constexpr (std::is_same<T, bool>::value)
		ok = value.is_boolean();
	else if constexpr (std::is_same<T, std::string>::value || std::is_same<T, std::optional<std::string>>::value)
		ok = value.is_string();
	else if constexpr (std::is_floating_point<T>::value)
		ok = value.is_number() && value.get<double>() > 0 && value.get<double>() <= 1e9; // seconds, kept finite in ms
	else
		ok = value.is_number_integer() &&
		     !(value.is_number_unsigned() && value.get<unsigned long long>() > (unsigned long long) LLONG_MAX) &&
		     value.get<long long>() > 0 && value.get<long long>() <= (long long) std::numeric_limits<T>::max();
	if (!ok)
	{
		problems += std::string("\"") + section + key + "\" has the wrong type or range; using the default\n";
		return;
	}
	if constexpr (std::is_same<T, std::optional<std::string>>::value)
		out = value.get<std::string>();
	else
		out = value.get<T>();
}

// A section of the document ("device", "cloud" ...): null when missing or
// (reported) not an object.
const json &section(const json &doc, const char *name, std::string &problems)
{
	// A static null allows returning a reference in every case; read ignores it because it is not
	// an object. Otherwise the reference points into doc, which must outlive it.
	static const json none;
	if (!doc.contains(name))
		return none;
	const json &s = doc.at(name);
	if (!s.is_object())
	{
		problems += std::string("\"") + name + "\" must be an object; using the defaults\n";
		return none;
	}
	return s;
}

std::mutex identityMutex;
std::string runtimeIdentity;

} // anonymous namespace

Config parseConfig(const std::string &text, std::string &problems)
{
	Config c;
	// With exceptions turned off, a syntax error yields a discarded value instead of a throw.
	json doc = json::parse(text, nullptr, false);
	if (doc.is_discarded() || !doc.is_object())
	{
		problems += "the configuration is not a JSON object; using the defaults\n";
		return c;
	}
	// This copy also holds the values refused below, so its readers must check types themselves.
	c.document = doc;
	read(doc, "", "identity", c.identity, problems);
	if (!c.identity.empty() && !isValidIdentity(c.identity))
	{
		problems += "\"identity\" cannot name a directory; ignoring it\n";
		c.identity.clear();
	}
	{
		const json &d = section(doc, "device", problems);
		read(d, "device.", "locale", c.locale, problems);
		read(d, "device.", "model", c.model, problems);
	}
	{
		const json &d = section(doc, "cloud", problems);
		read(d, "cloud.", "identity", c.cloudIdentity, problems);
		read(d, "cloud.", "reachable", c.cloudReachable, problems);
		read(d, "cloud.", "poll_interval_ms", c.cloudPollMilliseconds, problems);
	}
	{
		const json &d = section(doc, "https", problems);
		read(d, "https.", "ca_file", c.httpsCaFile, problems);
		read(d, "https.", "timeout_seconds", c.httpsTimeoutSeconds, problems);
		read(d, "https.", "connect_timeout_seconds", c.httpsConnectTimeoutSeconds, problems);
		read(d, "https.", "max_body_bytes", c.httpsMaxBodyBytes, problems);
		read(d, "https.", "max_redirects", c.httpsMaxRedirects, problems);
	}
	return c;
}

const Config &config()
{
	// Initialization runs once even if several threads arrive together. The object is never freed,
	// so the reference stays valid during static destruction.
	static const Config *instance = [] {
		const char *path = getenv("VOZE_SERVICES_CONFIG");
		if (path == nullptr || path[0] == '\0')
			return new Config();
		std::ifstream in(path, std::ios::binary);
		if (!in)
		{
			fprintf(stderr, "services: cannot read the configuration %s: %s; using the defaults\n", path, strerror(errno));
			return new Config();
		}
		std::stringstream text;
		text << in.rdbuf();
		std::string problems;
		Config *c = new Config(parseConfig(text.str(), problems));
		if (!problems.empty())
			fprintf(stderr, "services: %s: %s", path, problems.c_str());
		return c;
	}();
	return *instance;
}

void setRuntimeIdentity(const std::string &identity)
{
	std::lock_guard<std::mutex> lock(identityMutex);
	runtimeIdentity = identity;
}

bool isValidIdentity(const std::string &identity)
{
	return !identity.empty() && identity != "." && identity != ".." &&
	       identity.find('/') == std::string::npos && identity.size() <= 255;
}

void makeDirectories(const std::string &path)
{
	// Starting at 1 skips the leading slash, which would give an empty name. For "/a/b" the passes
	// at 2 and 4 create "/a" and then "/a/b".
	for (size_t i = 1; i <= path.size(); i++)
	{
		if (i == path.size() || path[i] == '/')
		{
			std::string part = path.substr(0, i);
			if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
				throw Exception("cannot create the directory %s: %s", part.c_str(), strerror(errno));
		}
	}
	// mkdir also reports EEXIST for a plain file, so this check is what proves a directory is
	// there. It rejects an empty path too.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		throw Exception("%s is not a directory", path.c_str());
}

std::string stateDirectoryFor(const std::string &identity)
{
	if (!isValidIdentity(identity))
		throw Exception("the game identity \"%s\" cannot name a directory", identity.c_str());
	std::string base = host::getAppdataDirectory();
	if (base.empty())
		throw Exception("no data directory: set XDG_DATA_HOME, HOME or VOZE_SERVICES_DIR");
	std::string dir = base + "/voze/services/" + identity;
	makeDirectories(dir);
	return dir;
}

std::string stateDirectory()
{
	const char *dir = getenv("VOZE_SERVICES_DIR");
	if (dir != nullptr && dir[0] != '\0')
	{
		makeDirectories(dir);
		return dir;
	}
	std::string identity = config().identity;
	if (identity.empty())
	{
		std::lock_guard<std::mutex> lock(identityMutex);
		identity = runtimeIdentity;
	}
	// setRuntimeIdentity stores its argument unchecked, so an unset name or one like "a/b" is
	// replaced here.
	if (!isValidIdentity(identity))
		identity = "default";
	return stateDirectoryFor(identity);
}

} // desktop
} // services
} // voze
