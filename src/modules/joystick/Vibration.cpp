/*
 * Turns a pair of motor strengths and a duration into one effect the device can play, and
 * remembers the strengths and the end time so they can be read back. Setting tries left/right,
 * then custom, then sine, until one runs. There is no timer: an expired vibration is noticed and
 * stopped when the strengths are next read.
 */
#include "modules/joystick/Vibration.h"
#include "host/automation.h"

#include <SDL_timer.h>

#include <algorithm>
#include <cmath>

namespace voze
{
namespace joystick
{

namespace
{

double engineClock()
{
	if (automation::hasFixedDelta())
		return automation::getVirtualTime();
	return SDL_GetTicks64() / 1000.0;
}

float clamp01(float v)
{
	// NaN counts as 0.
	return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

} // anonymous namespace

Vibration::Vibration(std::function<double()> clock)
	: clock(clock ? clock : engineClock)
{
}

uint32_t Vibration::lengthOf(double duration)
{
	// Written as a negated test so that NaN, like a negative duration, means endless.
	if (!(duration >= 0.0))
		return UINT32_MAX;
	double ms = duration * 1000.0;
	// 0.5 s gives 500; 5,000,000 s would be 5e9 ms, beyond 32 bits, and becomes endless instead of
	// an out-of-range cast.
	return ms >= (double) UINT32_MAX ? UINT32_MAX : (uint32_t) ms;
}

bool Vibration::set(Haptic *haptic, bool isGamepad, float l, float r, double duration)
{
	l = clamp01(l);
	r = clamp01(r);

	if (l == 0.0f && r == 0.0f)
	{
		// No device, or one already at rest, counts as stopped. If the stop fails, the strengths
		// and end time stay, since the device may still be running.
		bool ok = haptic == nullptr || !haptic->isPlaying() || haptic->stop();
		if (ok)
			clear();
		return ok;
	}
	if (haptic == nullptr)
		return false;

	HapticEffect e;
	e.length = lengthOf(duration);
	bool ran = false;
	if (haptic->supports(HapticEffect::LEFTRIGHT))
	{
		e.kind = HapticEffect::LEFTRIGHT;
		e.large = (uint16_t) (l * 65535.0f);
		e.small = (uint16_t) (r * 65535.0f);
		ran = haptic->play(e);
	}
	// Also reached when the device claims left/right support but fails to play it.
	if (!ran && isGamepad && haptic->supports(HapticEffect::CUSTOM) && haptic->getAxisCount() == 2)
	{
		// Two channels (left, right) of two samples each.
		e.kind = HapticEffect::CUSTOM;
		e.channels = 2;
		e.samples = 2;
		e.period = 10;
		uint16_t lv = (uint16_t) (l * 32767.0f), rv = (uint16_t) (r * 32767.0f);
		e.values = { lv, rv, lv, rv };
		ran = haptic->play(e);
	}
	if (!ran && haptic->supports(HapticEffect::SINE))
	{
		e.kind = HapticEffect::SINE;
		e.period = 10;
		// A sine has a single strength, so the stronger side wins: 0.25 and 0.5 give 16383.
		e.magnitude = (uint16_t) (std::max(l, r) * 32767.0f);
		ran = haptic->play(e);
	}

	if (!ran)
	{
		left = right = 0.0f;
		return false;
	}
	left = l;
	right = r;
	// Uses the effect's whole milliseconds, not the duration, so both end together: 500 ms started
	// at 10.0 ends at 10.5.
	endTime = e.length == UINT32_MAX ? -1.0 : clock() + e.length / 1000.0;
	return true;
}

void Vibration::get(Haptic *haptic, float &l, float &r)
{
	// Zero strengths take the stop path in set, which returns before the gamepad flag matters.
	if (endTime >= 0.0 && clock() >= endTime)
		set(haptic, false, 0.0f, 0.0f, -1.0);
	if (haptic != nullptr && haptic->isPlaying())
	{
		l = left;
		r = right;
	}
	else
		l = r = 0.0f;
}

bool Vibration::isSupported(const Haptic *haptic, bool isGamepad)
{
	if (haptic == nullptr)
		return false;
	// Has to accept the same effect kinds, under the same conditions, as the attempts in set.
	return haptic->supports(HapticEffect::LEFTRIGHT)
		|| (isGamepad && haptic->supports(HapticEffect::CUSTOM) && haptic->getAxisCount() == 2)
		|| haptic->supports(HapticEffect::SINE);
}

void Vibration::clear()
{
	left = right = 0.0f;
	endTime = -1.0;
}

} // joystick
} // voze
