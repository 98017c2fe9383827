#pragma once

// The main function and the reporting shared by benchmarks that compare
// engine work with the bare library doing the same: runs are repeated (the
// machine is shared) and medians of CPU time are kept per run name, for a
// reporter's Finalize to print ratios next to their goals.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace voze
{
namespace bench
{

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
		}
	}

	// CPU seconds per iteration of a run ("Name" or "Name/arg"), 0 if absent.
	double perIteration(const std::string &name) const
	{
		auto it = cpuPerIteration.find(name);
		return it == cpuPerIteration.end() ? 0.0 : it->second;
	}

private:
	std::map<std::string, double> cpuPerIteration;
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
