#include "host/host.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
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
	return std::string(buffer, (size_t) len);
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":". The
// opener runs a program with the text as its argument; requiring a scheme
// keeps text like "-x" or a bare local path from being taken for something
// else than a URL.
bool isOpenableURL(const std::string &url)
{
	if (url.find('\0') != std::string::npos)
		return false;
	if (url.empty() || !isalpha((unsigned char) url[0]))
		return false;
	for (size_t i = 1; i < url.size(); i++)
	{
		unsigned char c = (unsigned char) url[i];
		if (c == ':')
			return i + 1 < url.size();
		if (!isalnum(c) && c != '+' && c != '-' && c != '.')
			return false;
	}
	return false;
}

bool openURL(const std::string &url)
{
	if (!isOpenableURL(url))
		return false;
	return SDL_OpenURL(url.c_str()) == 0;
}

void vibrate()
{
	// The rumble plays asynchronously and stops when the device is closed,
	// so the device stays open for the process once opened.
	static std::mutex mutex;
	static SDL_Haptic *haptic = nullptr;
	static bool tried = false;
	std::lock_guard<std::mutex> lock(mutex);
	if (!tried)
	{
		tried = true;
		if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0)
		{
			for (int i = 0; i < SDL_NumHaptics() && haptic == nullptr; i++)
			{
				SDL_Haptic *h = SDL_HapticOpen(i);
				if (h != nullptr && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
					haptic = h;
				else if (h != nullptr)
					SDL_HapticClose(h);
			}
		}
	}
	// The device's own short buzz lasts about 0.4 seconds.
	if (haptic != nullptr)
		SDL_HapticRumblePlay(haptic, 0.75f, 400);
}

namespace
{

bool isRegularFile(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory the game ships in: beside the executable, unless
// VOZE_RESOURCES names another one.
std::string getResourceDirectory()
{
	const char *env = getenv("VOZE_RESOURCES");
	if (env != nullptr && env[0] != '\0')
		return env;
	std::string exe = getExecutablePath();
	size_t slash = exe.rfind('/');
	if (slash == std::string::npos)
		return "";
	return slash == 0 ? "/" : exe.substr(0, slash);
}

} // anonymous namespace

// The game ships beside the executable (or in VOZE_RESOURCES): the first
// .voze archive there, else its folder "vozegame" when that has main.lua.
std::string findBundledGame(bool &fused)
{
	fused = false;
	std::string dir = getResourceDirectory();
	if (dir.empty())
		return "";

	std::vector<std::string> archives;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (struct dirent *entry = readdir(d))
		{
			std::string name = entry->d_name;
			if (name.size() > 5 && name.compare(name.size() - 5, 5, ".voze") == 0 && isRegularFile(dir + "/" + name))
				archives.push_back(name);
		}
		closedir(d);
	}
	if (!archives.empty())
	{
		// Directory order is arbitrary; the first name in byte order wins.
		std::sort(archives.begin(), archives.end());
		std::string path = dir + "/" + archives.front();
		fprintf(stderr, "found game.voze in main bundle %s\n", path.c_str());
		fused = true;
		return path;
	}

	std::string folder = dir + "/vozegame";
	if (isRegularFile(folder + "/main.lua"))
		return folder;
	return "";
}

bool keepsGameAlive()
{
	// A desktop process ends with the game's quit value.
	return false;
}

} // host
} // voze
