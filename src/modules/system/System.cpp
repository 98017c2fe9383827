#include "modules/system/System.h"
#include "host/host.h"
#include "host/automation.h"

#include <cstdio>

namespace voze
{
namespace system
{

bool System::openURL(const std::string &url) const
{
	if (automation::isHeadless())
	{
		// Nobody is there to see a browser; the run's log shows the request.
		if (!host::isOpenableURL(url))
			return false;
		printf("[openURL] %s\n", url.c_str());
		fflush(stdout);
		return true;
	}
	return host::openURL(url);
}

void System::vibrate(double) const
{
	// The device's vibration has a fixed length.
	host::vibrate();
}

bool System::getConstant(const char *in, PowerState &out)
{
	return powerStates.find(in, out);
}

bool System::getConstant(PowerState in, const char *&out)
{
	return powerStates.find(in, out);
}

StringMap<System::PowerState, System::POWER_MAX_ENUM>::Entry System::powerEntries[] = {
	{ "unknown", System::POWER_UNKNOWN },
	{ "battery", System::POWER_BATTERY },
	{ "nobattery", System::POWER_NO_BATTERY },
	{ "charging", System::POWER_CHARGING },
	{ "charged", System::POWER_CHARGED },
};

StringMap<System::PowerState, System::POWER_MAX_ENUM> System::powerStates(System::powerEntries);

} // system
} // voze
