#pragma once

#include "common/Module.h"

namespace voze
{
namespace timer
{

// Frame timing for the main loop: one step per frame gives the delta, and a
// once-per-second summary gives the frame rate and the average delta.
class Timer : public Module
{
public:
	Timer();
	~Timer() override {}

	ModuleType getModuleType() const override { return M_TIMER; }

	void step();
	virtual void sleep(double seconds) const = 0;

	double getDelta() const { return dt; }
	int getFPS() const { return fps; }
	double getAverageDelta() const { return averageDelta; }

	// Seconds on the monotonic clock (or the virtual clock of fixed-delta
	// automation runs). Usable without an instance.
	static double getTime();
	// The monotonic clock itself.
	static double getRealTime();

private:
	double currTime;
	double prevTime;
	double prevFpsUpdate;
	int frames;
	int fps;
	double averageDelta;
	double fpsUpdateFrequency;
	double dt;
};

} // timer
} // voze
