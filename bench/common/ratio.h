#pragma once

// What every benchmark shares for its comparisons: one line per ratio in one
// form, which scripts/bench gathers into the table it ends with,
//   ratio: <what> = <value>x (goal: <goal>)
// and a console reporter that keeps the CPU time per iteration of each run
// (the median when repeated; CPU time because the machine's cores are shared).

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

class TimesReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run &r : runs)
		{
			bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			if (!(median || r.run_type == Run::RT_Iteration) || r.iterations == 0)
				continue;
			cpu[r.run_name.str()] = r.cpu_accumulated_time / (double) r.iterations;
			real[r.run_name.str()] = r.real_accumulated_time / (double) r.iterations;
		}
	}

	// Seconds per iteration of a run (CPU time, or wall-clock time for runs
	// whose waiting is part of the work), 0 when it did not run.
	double time(const std::string &name, bool wall = false) const
	{
		const std::map<std::string, double> &m = wall ? real : cpu;
		auto it = m.find(name);
		return it == m.end() ? 0.0 : it->second;
	}

	// Throughput against the bare side: time(bare) / time(engine).
	void throughput(const std::string &what, const std::string &engine, const std::string &bare,
	                const std::string &goal, bool wall = false) const
	{
		if (time(engine, wall) > 0 && time(bare, wall) > 0)
			printRatio(what, time(bare, wall) / time(engine, wall), goal);
	}

	// Cost against the bare side: time(engine) / time(bare).
	void cost(const std::string &what, const std::string &engine, const std::string &bare,
	          const std::string &goal, bool wall = false) const
	{
		if (time(engine, wall) > 0 && time(bare, wall) > 0)
			printRatio(what, time(engine, wall) / time(bare, wall), goal);
	}

private:
	std::map<std::string, double> cpu;
	std::map<std::string, double> real;
};

// Benchmark arguments: 7 repetitions compared by their medians unless the
// command line says otherwise.
inline std::vector<char *> repeatedArgs(int argc, char **argv)
{
	static char repetitions[] = "--benchmark_repetitions=7";
	static char aggregates[] = "--benchmark_report_aggregates_only=true";
	std::vector<char *> args(argv, argv + argc);
	if (argc == 1)
	{
		args.push_back(repetitions);
		args.push_back(aggregates);
	}
	return args;
}

} // bench
} // voze
