#pragma once

#include "modules/joystick/Haptic.h"

#include <functional>

namespace voze
{
namespace joystick
{

// The strengths a joystick vibrates with and when that ends, on top of a
// Haptic device.
class Vibration
{
public:
	// clock: seconds; by default the engine's clock (the virtual one in
	// fixed-delta runs, so recorded runs replay the same).
	explicit Vibration(std::function<double()> clock = nullptr);

	// haptic may be null (no device). left and right are clamped to 0..1;
	// a negative duration (seconds) vibrates until stopped.
	bool set(Haptic *haptic, bool isGamepad, float left, float right, double duration);
	void get(Haptic *haptic, float &left, float &right);
	static bool isSupported(const Haptic *haptic, bool isGamepad);
	// Forget the state (the device went away).
	void clear();

	// Seconds to the effect length in milliseconds, saturating at SDL's
	// endless length.
	static uint32_t lengthOf(double duration);

private:
	std::function<double()> clock;
	float left = 0.0f;
	float right = 0.0f;
	double endTime = -1.0; // seconds; -1 for none or endless
};

} // joystick
} // voze
