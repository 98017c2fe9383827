#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voze
{
namespace joystick
{

// One vibration effect as the engine asks for it.
struct HapticEffect
{
	enum Kind
	{
		LEFTRIGHT, // large and small motor
		CUSTOM,    // a pattern of values, channels x samples
		SINE,
	};

	Kind kind = LEFTRIGHT;
	uint32_t length = 0;     // milliseconds; UINT32_MAX for endless
	uint16_t large = 0;      // LEFTRIGHT
	uint16_t small = 0;      // LEFTRIGHT
	int channels = 0;        // CUSTOM
	int samples = 0;         // CUSTOM
	uint16_t period = 0;     // CUSTOM, SINE: milliseconds
	std::vector<uint16_t> values; // CUSTOM: samples rows of channels values
	uint16_t magnitude = 0;  // SINE
};

// A device that vibrates: SDL's haptic devices, or a stand-in that records.
class Haptic
{
public:
	virtual ~Haptic() {}

	virtual bool supports(HapticEffect::Kind kind) const = 0;
	virtual int getAxisCount() const = 0;

	// Updates the running effect of that kind in place, else creates the
	// effect and runs it once. Throws Exception for a custom pattern whose
	// value count is not channels x samples (the device would read past it).
	bool play(const HapticEffect &effect);
	virtual bool stop() = 0;
	virtual bool isPlaying() const = 0;

protected:
	virtual bool doPlay(const HapticEffect &effect) = 0;
};

// Plays nothing; keeps every effect asked for, and prints it (prefix
// "[vibration]") when given a name. Virtual controllers vibrate into one.
class RecordingHaptic final : public Haptic
{
public:
	explicit RecordingHaptic(const std::string &printName = std::string());

	bool supports(HapticEffect::Kind kind) const override;
	int getAxisCount() const override { return axes; }
	bool stop() override;
	bool isPlaying() const override { return playing; }

	// What the stand-in offers; by default left/right effects only.
	void setSupported(HapticEffect::Kind kind, bool supported);
	void setAxisCount(int n) { axes = n; }

	const std::vector<HapticEffect> &getPlayed() const { return played; }
	int getStopCount() const { return stops; }

protected:
	bool doPlay(const HapticEffect &effect) override;

private:
	bool supported[3] = { true, false, false };
	int axes = 2;
	bool playing = false;
	int stops = 0;
	std::vector<HapticEffect> played;
	std::string printName;
};

} // joystick
} // voze
