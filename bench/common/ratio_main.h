#pragma once

// The main function and the reporting shared by benchmarks that compare
// engine work with the bare library doing the same: runs are repeated (the
// machine is shared) and medians of CPU time are kept per run name. Every
// comparison is printed as one line in one form, which scripts/bench gathers
// into the table it ends with:
//   ratio: <what> = <value>x (goal: <goal>)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace voze
{
namespace bench
{

inline void printRatio(const std::string &what, double value, const std::string &goal)
{
	printf("ratio: %s = %.2fx (goal: %s)\n", what.c_str(), value, goal.c_str());
	fflush(stdout);
}

class MedianReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run &r : runs)
		{
			// Medians when repeated, else the single run.
			bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			if (!(median || r.run_type == Run::RT_Iteration) || r.iterations == 0)
				continue;
			cpuPerIteration[r.run_name.str()] = r.cpu_accumulated_time / (double) r.iterations;
			wallPerIteration[r.run_name.str()] = r.real_accumulated_time / (double) r.iterations;
		}
	}

	// CPU seconds per iteration of a run ("Name" or "Name/arg"), 0 if absent.
	// With wall set: wall-clock seconds, for runs whose waiting is part of
	// the work.
	double perIteration(const std::string &name, bool wall = false) const
	{
		const std::map<std::string, double> &m = wall ? wallPerIteration : cpuPerIteration;
		auto it = m.find(name);
		return it == m.end() ? 0.0 : it->second;
	}

	// Prints throughput against the bare side, time(bare) / time(engine),
	// when both ran.
	void throughput(const std::string &what, const std::string &engine, const std::string &bare,
	                const std::string &goal, bool wall = false) const
	{
		double e = perIteration(engine, wall), b = perIteration(bare, wall);
		if (e > 0 && b > 0)
			printRatio(what, b / e, goal);
	}

	// Prints cost against the bare side, time(engine) / time(bare).
	void cost(const std::string &what, const std::string &engine, const std::string &bare,
	          const std::string &goal, bool wall = false) const
	{
		double e = perIteration(engine, wall), b = perIteration(bare, wall);
		if (e > 0 && b > 0)
			printRatio(what, e / b, goal);
	}

private:
	std::map<std::string, double> cpuPerIteration;
	std::map<std::string, double> wallPerIteration;
};

// Runs the registered benchmarks with the reporter, repeating each
// `repetitions` times unless the command line has options of its own.
inline int runWithReporter(int argc, char **argv, MedianReporter &reporter, int repetitions = 5)
{
	std::vector<char *> args(argv, argv + argc);
	std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
	char aggregates[] = "--benchmark_report_aggregates_only=true";
	if (argc == 1)
	{
		args.push_back(&reps[0]);
		args.push_back(aggregates);
	}
	argc = (int) args.size();
	argv = args.data();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}

} // bench
} // voze
