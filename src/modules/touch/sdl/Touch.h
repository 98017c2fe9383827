#pragma once

#include "modules/touch/Touch.h"

namespace voze
{
namespace touch
{
namespace sdl
{

// Fed by the event translation with every finger event before the game sees it.
class Touch final : public touch::Touch, public event::TouchHooks
{
public:
	const char *getName() const override { return "voze.touch.sdl"; }

	const std::vector<TouchInfo> &getTouches() const override { return touches; }
	const TouchInfo &getTouch(int64_t id) const override;

	void onEvent(Uint32 type, const TouchInfo &info) override;

private:
	std::vector<TouchInfo> touches;
};

} // sdl
} // touch
} // voze
