#include "modules/timer/sdl/Timer.h"

#include <SDL_timer.h>

#include <cmath>

namespace voze
{
namespace timer
{
namespace sdl
{

void Timer::sleep(double seconds) const
{
	// NaN and values of 0 or less return at once; huge values are capped
	// instead of wrapping around in the conversion.
	if (!(seconds > 0))
		return;
	double ms = std::floor(seconds * 1000.0);
	SDL_Delay(ms >= 4294967295.0 ? 0xFFFFFFFFu : (Uint32) ms);
}

} // sdl
} // timer
} // voze
