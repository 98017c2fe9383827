#pragma once

#include "modules/joystick/Haptic.h"

#include <SDL_haptic.h>
#include <SDL_joystick.h>

namespace voze
{
namespace joystick
{
namespace sdl
{

// SDL's haptic device of a joystick.
class Haptic final : public joystick::Haptic
{
public:
	// Null when the joystick has no haptic device (SDL's haptic subsystem
	// starts on first use).
	static Haptic *open(SDL_Joystick *joystick);
	~Haptic() override;

	bool supports(HapticEffect::Kind kind) const override;
	int getAxisCount() const override;
	bool stop() override;
	bool isPlaying() const override;

protected:
	bool doPlay(const HapticEffect &effect) override;

private:
	explicit Haptic(SDL_Haptic *haptic);

	SDL_Haptic *haptic;
	SDL_HapticEffect effect;
	int effectId = -1;
	HapticEffect::Kind effectKind = HapticEffect::LEFTRIGHT;
	bool running = false;
	// SDL keeps a pointer to the custom pattern while the effect exists.
	std::vector<Uint16> customData;
};

} // sdl
} // joystick
} // voze
