#pragma once

// Device profiles: the screens and facts of a few current iPhones and iPads,
// so a game can be laid out and screenshotted on Linux as it looks on them
// (`voze --device NAME`). The window, the system module and the services'
// device model read the active profile through automation::getDevice().

#include <string>
#include <vector>

namespace voze
{
namespace devices
{

struct Profile
{
	const char *name;   // what --device takes, e.g. "iphone-15"
	const char *title;  // e.g. "iPhone 15"
	const char *model;  // the hardware model code, e.g. "iPhone15,4"
	int width;          // the screen in points, portrait
	int height;
	int scale;          // pixels per point
	int processors;     // logical processors of its chip
};

const std::vector<Profile> &getProfiles();

// The profile of that name; case, blanks and underscores are forgiven
// ("iPhone 15" finds "iphone-15"). Null when there is none.
const Profile *find(const std::string &name);

// "a, b, c": every name, for messages.
std::string listNames();

// The screen in points in the orientation a game asks for: landscape when
// it asks for a window wider than tall, else portrait.
void orientedSize(const Profile &p, int requestedWidth, int requestedHeight, int &width, int &height);

} // devices
} // voze
