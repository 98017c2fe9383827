#pragma once

#include "common/Module.h"
#include "modules/event/hooks.h"

#include <vector>

namespace voze
{
namespace touch
{

typedef event::TouchInfo TouchInfo;

// The fingers currently on the screen, in the order they went down.
class Touch : public Module
{
public:
	~Touch() override {}

	ModuleType getModuleType() const override { return M_TOUCH; }

	virtual const std::vector<TouchInfo> &getTouches() const = 0;
	// Throws Exception when no active touch has that id.
	virtual const TouchInfo &getTouch(int64_t id) const = 0;
};

} // touch
} // voze
