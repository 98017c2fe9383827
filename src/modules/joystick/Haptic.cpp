/*
 * Checks vibration effects before they are played, and provides a haptic that records effects
 * instead of driving a device. play validates custom patterns and passes the effect to doPlay,
 * where RecordingHaptic stores it and, if it has a print name, prints a line.
 */
#include "modules/joystick/Haptic.h"
#include "common/Exception.h"

#include <cstdio>

namespace voze
{
namespace joystick
{

bool Haptic::play(const HapticEffect &effect)
{
	if (effect.kind == HapticEffect::CUSTOM)
	{
		long needed = (long) effect.channels * (long) effect.samples;
		// Two channels of 3 samples need exactly 6 values; zero counts are refused even though an
		// empty list would match them.
		if (effect.channels <= 0 || effect.samples <= 0 || (long) effect.values.size() != needed)
			throw Exception("Invalid vibration pattern: %d values for %d channels of %d samples (%ld needed).",
			                (int) effect.values.size(), effect.channels, effect.samples, needed);
	}
	return doPlay(effect);
}

RecordingHaptic::RecordingHaptic(const std::string &printName)
	: printName(printName)
{
}

bool RecordingHaptic::supports(HapticEffect::Kind kind) const
{
	return supported[kind];
}

void RecordingHaptic::setSupported(HapticEffect::Kind kind, bool s)
{
	supported[kind] = s;
}

bool RecordingHaptic::doPlay(const HapticEffect &effect)
{
	// An unsupported kind returns false before anything is recorded or printed.
	if (!supported[effect.kind])
		return false;
	played.push_back(effect);
	playing = true;
	if (!printName.empty())
	{
		// Indexed by effect.kind, so the order must follow the values of HapticEffect::Kind.
		static const char *const kinds[] = { "leftright", "custom", "sine" };
		printf("[vibration] %s %s large %u small %u magnitude %u length %u\n", printName.c_str(), kinds[effect.kind],
		       
		       effect.large, effect.small, effect.magnitude, effect.length);
		fflush(stdout);
	}
	return true;
}

bool RecordingHaptic::stop()
{
	stops++;
	playing = false;
	if (!printName.empty())
	{
		printf("[vibration] %s stop\n", printName.c_str());
		fflush(stdout);
	}
	return true;
}

} // joystick
} // voze
