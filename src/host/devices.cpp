/*
 * Holds a fixed table of device screens and looks profiles up by a normalised name. The table is
 * built on the first call and stays constant, so the pointers handed out by a lookup stay valid
 * while the program runs. Sizes are stored in portrait and swapped on request.
 */
#include "host/devices.h"

#include <cctype>

namespace voze
{
namespace devices
{

const std::vector<Profile> &getProfiles()
{
	// Points and scales as the devices report them (UIScreen bounds and
	// scale); the model is the code uname gives on the device.
	static const std::vector<Profile> profiles = {
		{ "iphone-se", "iPhone SE (3rd generation)", "iPhone14,6", 375, 667, 2, 6 },
		{ "iphone-15", "iPhone 15", "iPhone15,4", 393, 852, 3, 6 },
		{ "iphone-15-pro-max", "iPhone 15 Pro Max", "iPhone16,2", 430, 932, 3, 6 },
		{ "iphone-16e", "iPhone 16e", "iPhone17,5", 390, 844, 3, 6 },
		{ "iphone-16", "iPhone 16", "iPhone17,3", 393, 852, 3, 6 },
		{ "iphone-16-plus", "iPhone 16 Plus", "iPhone17,4", 430, 932, 3, 6 },
		{ "iphone-16-pro", "iPhone 16 Pro", "iPhone17,1", 402, 874, 3, 6 },
		{ "iphone-16-pro-max", "iPhone 16 Pro Max", "iPhone17,2", 440, 956, 3, 6 },
		{ "ipad", "iPad (10th generation)", "iPad13,18", 820, 1180, 2, 6 },
		{ "ipad-mini", "iPad mini (A17 Pro)", "iPad16,1", 744, 1133, 2, 6 },
		{ "ipad-air-11", "iPad Air 11-inch (M2)", "iPad14,8", 820, 1180, 2, 8 },
		{ "ipad-air-13", "iPad Air 13-inch (M2)", "iPad14,10", 1024, 1366, 2, 8 },
		{ "ipad-pro-11", "iPad Pro 11-inch (M4)", "iPad16,3", 834, 1210, 2, 9 },
		{ "ipad-pro-13", "iPad Pro 13-inch (M4)", "iPad16,5", 1032, 1376, 2, 10 },
	};
	return profiles;
}

// Turns "iPhone 15" or "IPHONE_15" into "iphone-15". Other characters stay, so a title with
// parentheses matches no profile.
static std::string canonical(const std::string &name)
{
	std::string out;
	for (char c : name)
	{
		if (c == ' ' || c == '_')
			c = '-';
		// The cast matters because tolower is undefined for negative char values.
		out += (char) std::tolower((unsigned char) c);
	}
	return out;
}

const Profile *find(const std::string &name)
{
	std::string key = canonical(name);
	for (const Profile &p : getProfiles())
	{
		if (key == p.name)
			return &p;
	}
	return nullptr;
}

std::string listNames()
{
	std::string out;
	for (const Profile &p : getProfiles())
	{
		if (!out.empty())
			out += ", ";
		out += p.name;
	}
	return out;
}

// The requested size only picks the orientation and is never returned: 800 by 600 on "iphone-15"
// gives 852 by 393. A square request counts as portrait.
void orientedSize(const Profile &p, int requestedWidth, int requestedHeight, int &width, int &height)
{
	bool landscape = requestedWidth > requestedHeight;
	width = landscape ? p.height : p.width;
	height = landscape ? p.width : p.height;
}

} // devices
} // voze
