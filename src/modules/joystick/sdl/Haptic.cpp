/*
 * Plays the engine's effects on an SDL haptic device, holding at most one uploaded effect at a
 * time. Playing translates the request into SDL's structure, then updates the held effect or
 * replaces it, and runs it once. The effect id and the running flag are the shared state: stopping
 * and status queries look at both before asking SDL.
 */
#include "modules/joystick/sdl/Haptic.h"

#include <SDL.h>

namespace voze
{
namespace joystick
{
namespace sdl
{

Haptic *Haptic::open(SDL_Joystick *joystick)
{
	if (joystick == nullptr)
		return nullptr;
	if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) < 0)
		return nullptr;
	if (SDL_JoystickIsHaptic(joystick) != SDL_TRUE)
		return nullptr;
	SDL_Haptic *h = SDL_HapticOpenFromJoystick(joystick);
	// The new object takes over the SDL handle and closes it in its destructor; the caller owns
	// the object.
	return h ? new Haptic(h) : nullptr;
}

Haptic::Haptic(SDL_Haptic *haptic)
	: haptic(haptic)
{
	SDL_zero(effect);
}

Haptic::~Haptic()
{
	// The effect belongs to the open device, so it goes before the device is closed.
	if (effectId >= 0)
		SDL_HapticDestroyEffect(haptic, effectId);
	SDL_HapticClose(haptic);
}

bool Haptic::supports(HapticEffect::Kind kind) const
{
	unsigned int features = SDL_HapticQuery(haptic);
	switch (kind)
	{
	case HapticEffect::LEFTRIGHT:
		return (features & SDL_HAPTIC_LEFTRIGHT) != 0;
	case HapticEffect::CUSTOM:
		return (features & SDL_HAPTIC_CUSTOM) != 0;
	case HapticEffect::SINE:
		return (features & SDL_HAPTIC_SINE) != 0;
	}
	return false;
}

int Haptic::getAxisCount() const
{
	return SDL_HapticNumAxes(haptic);
}

bool Haptic::doPlay(const HapticEffect &e)
{
	SDL_HapticEffect next;
	SDL_zero(next);
	switch (e.kind)
	{
	case HapticEffect::LEFTRIGHT:
		next.type = SDL_HAPTIC_LEFTRIGHT;
		next.leftright.length = e.length;
		next.leftright.large_magnitude = e.large;
		next.leftright.small_magnitude = e.small;
		break;
	case HapticEffect::CUSTOM:
		// Copied into the member because the request may be gone while SDL still reads the pattern
		// through the pointer set below.
		customData.assign(e.values.begin(), e.values.end());
		next.type = SDL_HAPTIC_CUSTOM;
		next.custom.type = SDL_HAPTIC_CUSTOM;
		next.custom.direction.type = SDL_HAPTIC_CARTESIAN;
		next.custom.length = e.length;
		next.custom.period = e.period;
		next.custom.channels = (Uint8) e.channels;
		next.custom.samples = (Uint16) e.samples;
		next.custom.data = customData.data();
		break;
	case HapticEffect::SINE:
		next.type = SDL_HAPTIC_SINE;
		next.periodic.type = SDL_HAPTIC_SINE;
		next.periodic.direction.type = SDL_HAPTIC_CARTESIAN;
		next.periodic.length = e.length;
		next.periodic.period = e.period;
		next.periodic.magnitude = (Sint16) e.magnitude;
		break;
	}

	// A running effect of the same kind is changed in place.
	if (effectId >= 0 && effectKind == e.kind && SDL_HapticUpdateEffect(haptic, effectId, &next) == 0)
	{
		effect = next;
		// Run again after the update, because the earlier run may already have ended.
		running = SDL_HapticRunEffect(haptic, effectId, 1) == 0;
		return running;
	}
	if (effectId >= 0)
	{
		SDL_HapticDestroyEffect(haptic, effectId);
		effectId = -1;
	}
	effect = next;
	effectId = SDL_HapticNewEffect(haptic, &effect);
	// The id is now negative, which stop and isPlaying test first, so an old running flag has no
	// effect.
	if (effectId < 0)
		return false;
	effectKind = e.kind;
	running = SDL_HapticRunEffect(haptic, effectId, 1) == 0;
	return running;
}

bool Haptic::stop()
{
	if (effectId < 0 || !running)
		return true;
	// A failed stop leaves the flag set, so the next call tries again.
	running = SDL_HapticStopEffect(haptic, effectId) != 0;
	return !running;
}

bool Haptic::isPlaying() const
{
	if (effectId < 0 || !running)
		return false;
	// Devices that cannot report it play until stopped or their length ends.
	if ((SDL_HapticQuery(haptic) & SDL_HAPTIC_STATUS) == 0)
		return true;
	// SDL answers 1 for playing, 0 for not playing and a negative number on error; an error reads
	// as not playing.
	return SDL_HapticGetEffectStatus(haptic, effectId) == 1;
}

} // sdl
} // joystick
} // voze
