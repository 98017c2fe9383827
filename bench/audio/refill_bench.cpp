// CPU time of the refill thread ("AudioPool") with 0, 8 and 32 looping
// streams playing on openal-soft's null output, per second of playback.
#include "modules/audio/openal/Audio.h"
#include "modules/audio/Source.h"
#include "modules/sound/rezidur/Sound.h"

#include "../../tests/sound/sound_test_util.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace voze;

namespace
{

// Nanoseconds the thread named `name` has run on a CPU (from the scheduler).
long long threadCpuNs(const char *name)
{
	DIR *dir = opendir("/proc/self/task");
	// Stays -1 when no thread has the name; if several share it, the last one listed wins.
	long long ns = -1;
	while (dirent *e = readdir(dir))
	{
		std::string base = std::string("/proc/self/task/") + e->d_name;
		std::ifstream comm(base + "/comm");
		std::string c;
		if (!std::getline(comm, c) || c != name)
			continue;
		// The first field of schedstat is the time spent on a CPU in nanoseconds, so one
		// extraction is enough.
		std::ifstream stat(base + "/schedstat");
		stat >> ns;
	}
	closedir(dir);
	return ns;
}

void refill(benchmark::State &state)
{
	// Has to come before the Audio object is created, since openal-soft picks its output from this
	// variable when it starts up.
	setenv("ALSOFT_DRIVERS", "null", 1);
	StrongRef<Bytes> data = loadFixture("bench.ogg");

	StrongRef<audio::openal::Audio> audio(new audio::openal::Audio(), StrongRef<audio::openal::Audio>::ACQUIRE);
	sound::rezidur::Sound sounds;
	std::vector<StrongRef<audio::Source>> sources;
	for (int i = 0; i < state.range(0); i++)
	{
		StrongRef<sound::Decoder> d(sounds.newDecoder(data, "ogg", 16384), StrongRef<sound::Decoder>::ACQUIRE);
		StrongRef<audio::Source> s(audio->newSource(d), StrongRef<audio::Source>::ACQUIRE);
		// Looping keeps a short fixture from running out during the measured window.
		s->setLooping(true);
		if (!s->play())
			throw std::runtime_error("play failed");
		sources.push_back(s);
	}

	double seconds = 0, cpuMs = 0;
	for (auto _ : state)
	{
		// The loop thread only sleeps; the work measured happens on the pool thread, so its CPU
		// counter is read on both sides of the sleep.
		long long before = threadCpuNs("AudioPool");
		auto start = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(std::chrono::seconds(2));
		double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		long long after = threadCpuNs("AudioPool");
		state.SetIterationTime(elapsed);
		seconds += elapsed;
		cpuMs += (after - before) / 1e6;
	}
	state.counters["refill_cpu_ms_per_s"] = cpuMs / seconds;
	// 1000 ms of CPU per second is one full core, so dividing by 10 gives percent: 25 ms/s is
	// 2.5%.
	state.counters["refill_cpu_percent"] = cpuMs / seconds / 10.0;
	audio->stop();
}

} // anonymous namespace

// One iteration means a single two-second window per stream count, timed by the value given to
// SetIterationTime.
BENCHMARK(refill)->Arg(0)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
