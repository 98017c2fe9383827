#pragma once

#include "modules/system/System.h"

namespace voze
{
namespace system
{
namespace sdl
{

class System : public system::System
{
public:
	System();
	~System() override;

	const char *getName() const override { return "voze.system.sdl"; }

	int getProcessorCount() const override;
	void setClipboardText(const std::string &text) override;
	std::string getClipboardText() override;
	PowerState getPowerInfo(int &seconds, int &percent) const override;

private:
	// SDL keeps the clipboard in its video subsystem, started on first use.
	void insistVideo();
	bool videoStarted;
};

} // sdl
} // system
} // voze
