/*
 * Finds the user's directories and the running executable from the environment, the password
 * database and /proc, returning an empty string when a source gives nothing.
 */
#include "host/host.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace voze
{
namespace host
{

std::string getAppdataDirectory()
{
	const char *xdg = getenv("XDG_DATA_HOME");
	// XDG asks to ignore relative values.
	if (xdg != nullptr && xdg[0] == '/')
		return xdg;
	std::string home = getHomeDirectory();
	if (home.empty())
		return "";
	return home + "/.local/share";
}

std::string getHomeDirectory()
{
	const char *home = getenv("HOME");
	if (home != nullptr && home[0] != '\0')
		return home;
	struct passwd pwd;
	struct passwd *result = nullptr;
	char buffer[4096];
	// A missing entry also returns 0, so result is checked too. pw_dir points into buffer and is
	// copied out on return.
	if (getpwuid_r(getuid(), &pwd, buffer, sizeof(buffer), &result) == 0 && result != nullptr && result->pw_dir)
		return result->pw_dir;
	return "";
}

std::string getExecutablePath()
{
	char buffer[PATH_MAX + 1];
	ssize_t len = readlink("/proc/self/exe", buffer, PATH_MAX);
	if (len <= 0)
		return "";
	// readlink adds no terminator, so the length is passed.
	return std::string(buffer, (size_t) len);
}

} // host
} // voze
