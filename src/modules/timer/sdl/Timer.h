/*
 * Implements the timer's sleep with SDL and leaves the clock work to the base class.
 */
#pragma once

#include "modules/timer/Timer.h"

namespace voze
{
namespace timer
{
namespace sdl
{

class Timer : public timer::Timer
{
public:
	const char *getName() const override { return "voze.timer.sdl"; }
	void sleep(double seconds) const override;
};

} // sdl
} // timer
} // voze
