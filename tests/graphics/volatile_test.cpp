/*
 * Runs Volatile::loadAll and unloadAll over stack probes that count their calls and load, return
 * false or throw as told, so a test can check both the result and which objects were reached.
 */
#include "modules/graphics/Volatile.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

using voze::graphics::Volatile;

namespace
{

struct Probe : public Volatile
{
	enum Outcome { LOADS, FAILS, THROWS };

	explicit Probe(Outcome o) : outcome(o) {}

	bool loadVolatile() override
	{
		// Counted before the throw, so a probe that throws still shows it was reached.
		loads++;
		if (outcome == THROWS)
			throw voze::Exception("broken");
		return outcome == LOADS;
	}

	void unloadVolatile() override { unloads++; }

	Outcome outcome;
	int loads = 0;
	int unloads = 0;
};

} // namespace

// One object that cannot come back must not leave the others unloaded.
TEST(Volatile, LoadAllGoesOnPastFailures)
{
	Probe a(Probe::LOADS), b(Probe::FAILS), c(Probe::THROWS), d(Probe::LOADS);
	EXPECT_FALSE(Volatile::loadAll());
	for (Probe *p : { &a, &b, &c, &d })
		EXPECT_EQ(p->loads, 1);

	Volatile::unloadAll();
	for (Probe *p : { &a, &b, &c, &d })
		EXPECT_EQ(p->unloads, 1);
}

TEST(Volatile, LoadAllSucceedsWhenEveryObjectLoads)
{
	Probe a(Probe::LOADS), b(Probe::LOADS);
	EXPECT_TRUE(Volatile::loadAll());
}
