/*
 * Measures the time between successive step calls and, over longer windows, a frame rate and
 * average delta, on either the monotonic or the virtual clock.
 */
#include "modules/timer/Timer.h"
#include "host/automation.h"
#include "modules/audio/Audio.h"

#include <time.h>

namespace voze
{
namespace timer
{

Timer::Timer()
	: currTime(0)
	, prevTime(0)
	, prevFpsUpdate(0)
	, frames(0)
	, fps(0)
	, averageDelta(0)
	, fpsUpdateFrequency(1)
	, dt(0)
{
	prevFpsUpdate = currTime = getTime();
}

void Timer::step()
{
	frames++;

	// The virtual clock must move before getTime reads it below, or this frame's delta would miss
	// the advance.
	if (automation::hasFixedDelta())
	{
		automation::advanceVirtualTime();
		if (audio::Audio *a = Module::getInstance<audio::Audio>(Module::M_AUDIO))
			a->followVirtualClock();
	}

	prevTime = currTime;
	currTime = getTime();
	dt = currTime - prevTime;

	double timeSinceLast = currTime - prevFpsUpdate;
	if (timeSinceLast > fpsUpdateFrequency)
	{
		// For example, 90 frames in 1.2 seconds give 75 and an average delta of about 0.0133.
		fps = int((frames / timeSinceLast) + 0.5);
		averageDelta = timeSinceLast / frames;
		prevFpsUpdate = currTime;
		frames = 0;
	}
}

double Timer::getRealTime()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec / 1.0e9;
}

double Timer::getTime()
{
	if (automation::hasFixedDelta())
		return automation::getVirtualTime();
	return getRealTime();
}

} // timer
} // voze
