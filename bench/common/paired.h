#pragma once

// Engine and bare sides timed in alternation, for ratios that must hold on a
// shared machine: a load that comes and goes over seconds changes both
// sides of a round alike, where separate runs of each side (one after the
// other) can land on different loads. Each round runs each side the same
// number of times on the calling thread, in alternating order (so neither
// always runs on the caches the other warmed), and takes the ratio of their
// CPU times; the median of the rounds is the figure, printed with the
// lowest and highest round.

#include "ratio_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace voze
{
namespace bench
{

inline double threadSeconds()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

struct PairedRatio
{
	double median = 0, lowest = 0, highest = 0;
	int rounds = 0, runsPerRound = 0;
};

// Throughput of the engine against the bare side, time(bare) / time(engine)
// per round. Each round runs each side at least `minSeconds` of CPU time.
inline PairedRatio pairedThroughput(const std::function<void()> &engine, const std::function<void()> &bare,
                                    int rounds, double minSeconds)
{
	// Warm both (first-touch page faults, lazy library set-up), then size
	// the rounds from one bare run.
	engine();
	double t0 = threadSeconds();
	bare();
	double once = std::max(threadSeconds() - t0, 1e-6);
	int runs = std::max(1, (int) std::ceil(minSeconds / once));

	auto timed = [runs](const std::function<void()> &f) {
		double start = threadSeconds();
		for (int i = 0; i < runs; i++)
			f();
		return threadSeconds() - start;
	};
	std::vector<double> ratios;
	for (int r = 0; r < rounds; r++)
	{
		double e, b;
		if (r % 2 == 0)
		{
			e = timed(engine);
			b = timed(bare);
		}
		else
		{
			b = timed(bare);
			e = timed(engine);
		}
		ratios.push_back(b / e);
	}
	std::sort(ratios.begin(), ratios.end());
	PairedRatio out;
	out.rounds = rounds;
	out.runsPerRound = runs;
	out.lowest = ratios.front();
	out.highest = ratios.back();
	out.median = rounds % 2 ? ratios[rounds / 2] : (ratios[rounds / 2 - 1] + ratios[rounds / 2]) / 2;
	return out;
}

inline void printPaired(const std::string &what, const PairedRatio &r, const std::string &goal)
{
	printf("%s: %d alternating rounds of %d runs a side, rounds from %.3fx to %.3fx\n", what.c_str(), r.rounds,
	       r.runsPerRound, r.lowest, r.highest);
	printRatio(what, r.median, goal);
}

} // bench
} // voze
