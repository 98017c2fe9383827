#pragma once

#include "common/Module.h"
#include "common/StringMap.h"

#include <string>

namespace voze
{
namespace system
{

// Questions about the device, and the few things it does for the game
// (clipboard, opening URLs, vibrating).
class System : public Module
{
public:
	enum PowerState
	{
		POWER_UNKNOWN,
		POWER_BATTERY,
		POWER_NO_BATTERY,
		POWER_CHARGING,
		POWER_CHARGED,
		POWER_MAX_ENUM
	};

	~System() override {}

	ModuleType getModuleType() const override { return M_SYSTEM; }

	// The games are made for the device; every platform reports it.
	const char *getOS() const { return "iOS"; }

	virtual int getProcessorCount() const = 0;
	virtual void setClipboardText(const std::string &text) = 0;
	virtual std::string getClipboardText() = 0;
	// seconds and percent are -1 when unknown.
	virtual PowerState getPowerInfo(int &seconds, int &percent) const = 0;

	// True when the URL was handed to the system's opener. Headless runs
	// print it instead of opening anything.
	bool openURL(const std::string &url) const;
	void vibrate(double seconds) const;

	static bool getConstant(const char *in, PowerState &out);
	static bool getConstant(PowerState in, const char *&out);

private:
	static StringMap<PowerState, POWER_MAX_ENUM>::Entry powerEntries[];
	static StringMap<PowerState, POWER_MAX_ENUM> powerStates;
};

} // system
} // voze
