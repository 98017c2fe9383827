// Vibration over a recording haptic device, and gamepad mapping text.
#include "modules/joystick/GamepadMapping.h"
#include "modules/joystick/Haptic.h"
#include "modules/joystick/Vibration.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace voze;
using namespace voze::joystick;

namespace
{

// Runs Vibration on a RecordingHaptic, which keeps the effects it was asked to play, and on a
// clock the tests move by hand, so durations pass without waiting. A test calls set, inspects the
// recorded effect, advances the clock and reads the strengths back with get. The haptic device's
// own check of custom patterns and the editing of gamepad mapping strings are tested directly.
struct FakeClock
{
	double now = 100.0;
	// The function keeps a pointer to this clock, so the clock has to outlive the Vibration that
	// uses it. Later changes to now are seen at the next call.
	std::function<double()> fn() { return [this] { return now; }; }
};

} // namespace

TEST(Vibration, LeftRightUntilStopped)
{
	FakeClock clock;
	Vibration v(clock.fn());
	RecordingHaptic h;
	// A negative duration means endless, recorded as length UINT32_MAX. Strength 0.5 of 65535, cut
	// to a whole number, gives 32767.
	ASSERT_TRUE(v.set(&h, true, 0.5f, 0.5f, -1.0));
	ASSERT_EQ(h.getPlayed().size(), 1u);
	EXPECT_EQ(h.getPlayed()[0].kind, HapticEffect::LEFTRIGHT);
	EXPECT_EQ(h.getPlayed()[0].large, 32767);
	EXPECT_EQ(h.getPlayed()[0].small, 32767);
	EXPECT_EQ(h.getPlayed()[0].length, UINT32_MAX);
	clock.now += 1e6;
	float l, r;
	v.get(&h, l, r);
	EXPECT_EQ(l, 0.5f);
	EXPECT_EQ(r, 0.5f);
	// Zero strengths stop the running effect instead of playing a silent one, hence the stop count
	// of one.
	ASSERT_TRUE(v.set(&h, true, 0.0f, 0.0f, -1.0));
	v.get(&h, l, r);
	EXPECT_EQ(l, 0.0f);
	EXPECT_EQ(r, 0.0f);
	EXPECT_EQ(h.getStopCount(), 1);
}

TEST(Vibration, FiniteDurationEnds)
{
	FakeClock clock;
	Vibration v(clock.fn());
	RecordingHaptic h;
	ASSERT_TRUE(v.set(&h, false, 1.0f, 0.25f, 0.5));
	EXPECT_EQ(h.getPlayed()[0].length, 500u);
	float l, r;
	// The readings at 0.4 s and 0.6 s lie well to either side of the 0.5 s end, so rounding in the
	// clock cannot change the outcome.
	clock.now += 0.4;
	v.get(&h, l, r);
	EXPECT_EQ(l, 1.0f);
	EXPECT_EQ(r, 0.25f);
	clock.now += 0.2;
	v.get(&h, l, r);
	EXPECT_EQ(l, 0.0f);
	EXPECT_EQ(r, 0.0f);
	EXPECT_FALSE(h.isPlaying());
}

TEST(Vibration, FallsBackToCustomOnGamepadsThenSine)
{
	RecordingHaptic custom;
	custom.setSupported(HapticEffect::LEFTRIGHT, false);
	custom.setSupported(HapticEffect::CUSTOM, true);
	custom.setSupported(HapticEffect::SINE, true);
	Vibration v;
	// The sine effect is available too, so this also shows that a gamepad gets the custom effect
	// first. Two samples of two channels make four interleaved values on a scale of 32767: 1.0
	// gives 32767 and 0.5 gives 16383.
	ASSERT_TRUE(v.set(&custom, true, 1.0f, 0.5f, -1.0));
	const HapticEffect &e = custom.getPlayed().back();
	EXPECT_EQ(e.kind, HapticEffect::CUSTOM);
	EXPECT_EQ(e.channels, 2);
	EXPECT_EQ(e.samples, 2);
	// Every sample carries both channels: no reading past the pattern.
	EXPECT_EQ(e.values, (std::vector<uint16_t>{ 32767, 16383, 32767, 16383 }));

	// Not a gamepad: the sine effect at the larger strength.
	ASSERT_TRUE(v.set(&custom, false, 0.25f, 0.5f, -1.0));
	EXPECT_EQ(custom.getPlayed().back().kind, HapticEffect::SINE);
	EXPECT_EQ(custom.getPlayed().back().magnitude, 16383);

	// Custom effects need two axes.
	custom.setAxisCount(1);
	// With one axis the custom effect is ruled out, and without sine no effect is left to fall
	// back to.
	custom.setSupported(HapticEffect::SINE, false);
	EXPECT_FALSE(v.set(&custom, true, 1.0f, 1.0f, -1.0));
	EXPECT_FALSE(Vibration::isSupported(&custom, true));
	float l, r;
	// The previous set succeeded with 0.25 on this side, so a zero shows that a failed set does
	// not leave old strengths behind.
	v.get(&custom, l, r);
	EXPECT_EQ(l, 0.0f);
}

TEST(Vibration, NoDeviceNoVibration)
{
	Vibration v;
	EXPECT_FALSE(v.set(nullptr, true, 1.0f, 1.0f, -1.0));
	// Asking for no vibration succeeds without a device, since there is nothing to play.
	EXPECT_TRUE(v.set(nullptr, true, 0.0f, 0.0f, -1.0));
	EXPECT_FALSE(Vibration::isSupported(nullptr, true));
}

TEST(Vibration, LengthSaturatesAtEndless)
{
	struct Row { double seconds; uint32_t ms; };
	// The largest finite length is below UINT32_MAX, 4294967295 ms. 4294967.0 s gives 4294967000
	// and fits, while 4294967.5 s would give 4294967500 and saturates. Negative and NaN durations
	// count as endless as well.
	const Row rows[] = {
		{ 0.0, 0u }, { 0.25, 250u }, { 4294967.0, 4294967000u }, { 4294967.5, UINT32_MAX },
		{ 1e12, UINT32_MAX }, { -1.0, UINT32_MAX }, { std::nan(""), UINT32_MAX },
	};
	for (const Row &row : rows)
		EXPECT_EQ(Vibration::lengthOf(row.seconds), row.ms) << row.seconds;
}

TEST(Haptic, RefusesACustomPatternOfTheWrongSize)
{
	RecordingHaptic h;
	h.setSupported(HapticEffect::CUSTOM, true);
	HapticEffect e;
	e.kind = HapticEffect::CUSTOM;
	e.channels = 2;
	e.samples = 2;
	// Two channels of two samples need four values, not two.
	e.values = { 1, 2 };
	EXPECT_THROW(h.play(e), Exception);
	// Zero channels times two samples matches an empty list, so comparing sizes alone would let
	// this pattern through.
	e.channels = 0;
	e.values = {};
	EXPECT_THROW(h.play(e), Exception);
	e.channels = 2;
	e.values = { 1, 2, 3, 4 };
	EXPECT_TRUE(h.play(e));
	// The two refused effects were not recorded.
	EXPECT_EQ(h.getPlayed().size(), 1u);
}

TEST(GamepadMapping, PlatformFieldWithoutCommaKeepsLaterEntries)
{
	GamepadMapping m("03000000de280000ff11000001000000,Pad,a:b0,crc:1234,platform:Linux");
	EXPECT_EQ(m.getPlatform(), "Linux");
	m.set("b", "b1");
	// The platform entry is dropped from the text, the crc entry stays, and the new binding goes
	// at the end with its own comma.
	EXPECT_EQ(m.toString(), "03000000de280000ff11000001000000,Pad,a:b0,crc:1234,b:b1,");
	EXPECT_EQ(m.get("b"), "b1");
}

TEST(GamepadMapping, RebindingReplacesInPlaceAndFreesTheInput)
{
	GamepadMapping m("g,Pad,a:b0,b:b1,x:b2,");
	m.set("a", "b5");
	EXPECT_EQ(m.toString(), "g,Pad,a:b5,b:b1,x:b2,");
	// b1 moves from b to y.
	m.set("y", "b1");
	// One input serves one binding only, so giving b1 to y removes the whole b entry.
	EXPECT_EQ(m.toString(), "g,Pad,a:b5,x:b2,y:b1,");
	EXPECT_EQ(m.get("b"), "");
}
