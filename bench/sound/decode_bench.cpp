// Decoding throughput (PCM bytes per second) of each decoder, next to a bare
// loop over the same library decoding the same file into the same chunk size.
// The engine's own WAVE reader has no library of its own, so it is compared
// with an independent reader, libsndfile, decoding the same file to the
// same 16-bit samples.
//
// Every user of a decoder (a streaming source's refill, newSoundData, the
// game's own calls) now takes the decoder's lock. "locked/<name>" decodes
// chunk by chunk as the refill does, taking the lock for each chunk; its
// throughput against "engine/<name>" (no lock, as before the lock existed)
// shows what the serialisation costs.
#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "modules/sound/rezidur/Sound.h"
#include "modules/sound/rezidur/VorbisDecoder.h"
#include "modules/sound/rezidur/WaveDecoder.h"

#include "../../tests/sound/sound_test_util.h"
#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <libmodplug/modplug.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace voze;

namespace
{

const int CHUNK = 16384;

StrongRef<Bytes> load(const char *name)
{
	return loadFixture(name);
}

void engineDecode(benchmark::State &state, const char *file, const char *ext, bool locked)
{
	auto data = load(file);
	sound::rezidur::Sound module;
	int64_t bytes = 0;
	for (auto _ : state)
	{
		sound::Decoder *d = module.newDecoder(data, ext, CHUNK);
		int n;
		if (locked)
		{
			// As a source's refill: the lock held for one chunk and the
			// end-of-stream check that goes with it.
			while ((n = d->locked([&] { return d->isFinished() ? 0 : d->decode(); })) > 0)
				bytes += n;
		}
		else
		{
			while ((n = d->decode()) > 0)
				bytes += n;
		}
		d->release();
	}
	state.SetBytesProcessed(bytes);
}

void engine(benchmark::State &state, const char *file, const char *ext)
{
	engineDecode(state, file, ext, false);
}

void engineLocked(benchmark::State &state, const char *file, const char *ext)
{
	engineDecode(state, file, ext, true);
}

// The bare libraries.

struct Mem
{
	const char *p;
	sf_count_t size, pos;
};

void bareSndfile(benchmark::State &state, const char *file)
{
	auto data = load(file);
	SF_VIRTUAL_IO io;
	io.get_filelen = [](void *u) { return ((Mem *) u)->size; };
	io.seek = [](sf_count_t off, int whence, void *u) {
		Mem *m = (Mem *) u;
		sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
		m->pos = std::min(std::max(base + off, (sf_count_t) 0), m->size);
		return m->pos;
	};
	io.read = [](void *ptr, sf_count_t count, void *u) {
		Mem *m = (Mem *) u;
		sf_count_t n = std::min(count, m->size - m->pos);
		memcpy(ptr, m->p + m->pos, (size_t) n);
		m->pos += n;
		return n;
	};
	io.write = [](const void *, sf_count_t, void *) { return (sf_count_t) 0; };
	io.tell = [](void *u) { return ((Mem *) u)->pos; };
	std::vector<short> buf(CHUNK / 2);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		Mem m = { (const char *) data->getData(), (sf_count_t) data->getSize(), 0 };
		SF_INFO info = {};
		SNDFILE *f = sf_open_virtual(&io, SFM_READ, &info, &m);
		sf_count_t frames = CHUNK / 2 / info.channels, got;
		while ((got = sf_readf_short(f, buf.data(), frames)) > 0)
			bytes += got * info.channels * 2;
		sf_close(f);
	}
	state.SetBytesProcessed(bytes);
}

void bareVorbis(benchmark::State &state, const char *file)
{
	auto data = load(file);
	ov_callbacks cb;
	cb.read_func = [](void *ptr, size_t size, size_t nmemb, void *u) {
		Mem *m = (Mem *) u;
		sf_count_t n = std::min((sf_count_t) (size * nmemb), m->size - m->pos);
		memcpy(ptr, m->p + m->pos, (size_t) n);
		m->pos += n;
		return (size_t) n / size;
	};
	cb.seek_func = [](void *u, ogg_int64_t off, int whence) {
		Mem *m = (Mem *) u;
		sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
		m->pos = std::min(std::max(base + (sf_count_t) off, (sf_count_t) 0), m->size);
		return 0;
	};
	cb.close_func = [](void *) { return 0; };
	cb.tell_func = [](void *u) { return (long) ((Mem *) u)->pos; };
	std::vector<char> buf(CHUNK);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		Mem m = { (const char *) data->getData(), (sf_count_t) data->getSize(), 0 };
		OggVorbis_File vf;
		if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) < 0)
			throw std::runtime_error("ov_open_callbacks");
		int section;
		long n;
		for (;;)
		{
			int filled = 0;
			while (filled < CHUNK && (n = ov_read(&vf, buf.data() + filled, CHUNK - filled, 0, 2, 1, &section)) > 0)
				filled += (int) n;
			if (filled == 0)
				break;
			bytes += filled;
		}
		ov_clear(&vf);
	}
	state.SetBytesProcessed(bytes);
}

void bareModPlug(benchmark::State &state, const char *file)
{
	auto data = load(file);
	ModPlug_Settings s;
	ModPlug_GetSettings(&s);
	s.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
	s.mChannels = 2;
	s.mBits = 16;
	s.mFrequency = 44100;
	s.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
	s.mLoopCount = 0;
	ModPlug_SetSettings(&s);
	std::vector<char> buf(CHUNK);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		ModPlugFile *f = ModPlug_Load(data->getData(), (int) data->getSize());
		int n;
		while ((n = ModPlug_Read(f, buf.data(), CHUNK)) > 0)
			bytes += n;
		ModPlug_Unload(f);
	}
	state.SetBytesProcessed(bytes);
}

void waveDecoder(benchmark::State &state, const char *file)
{
	auto data = load(file);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		sound::rezidur::WaveDecoder d(data, "wav", CHUNK);
		int n;
		while ((n = d.decode()) > 0)
			bytes += n;
	}
	state.SetBytesProcessed(bytes);
}

} // anonymous namespace

namespace
{

// Prints, after the table, each decoder's throughput as a fraction of the
// bare library's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run &run : runs)
		{
			// The best of the repetitions: this machine is shared, and
			// interference only ever slows a run down.
			if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "max")
				continue;
			std::string name = run.run_name.function_name;
			size_t slash = name.find('/');
			auto it = run.counters.find("bytes_per_second");
			if (slash == std::string::npos || it == run.counters.end())
				continue;
			std::string kind = name.substr(0, slash);
			Rates &r = rates[name.substr(slash + 1)];
			(kind == "engine" ? r.engine : kind == "locked" ? r.locked : r.bare) = it->second.value;
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const auto &r : rates)
		{
			if (r.second.engine > 0 && r.second.bare > 0)
				voze::bench::printRatio("decode " + r.first + " throughput vs bare library (best of 5)",
				                        r.second.engine / r.second.bare, "at least 0.95x");
			if (r.second.engine > 0 && r.second.locked > 0)
				voze::bench::printRatio("decode " + r.first + " throughput with the per-decoder lock vs without (best of 5)",
				                        r.second.locked / r.second.engine, "at least 0.95x");
		}
	}

private:
	struct Rates
	{
		double engine = 0, locked = 0, bare = 0;
	};
	std::map<std::string, Rates> rates;
};

} // anonymous namespace

int main(int argc, char **argv)
{
	struct Pair
	{
		const char *name, *file, *ext;
		void (*bare)(benchmark::State &, const char *);
	};
	const Pair pairs[] = {
		{ "vorbis", "bench.ogg", "ogg", bareVorbis },
		{ "modplug", "song.mod", "mod", bareModPlug },
		{ "platform_wav", "bench.wav", "wav", bareSndfile },
		{ "platform_flac", "bench.flac", "flac", bareSndfile },
		{ "platform_mp3", "bench.mp3", "mp3", bareSndfile },
	};
	auto best = [](benchmark::internal::Benchmark *b) {
		b->Unit(benchmark::kMillisecond)
			->Repetitions(5)
			->ReportAggregatesOnly(true)
			->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
	};
	for (const Pair &p : pairs)
	{
		best(benchmark::RegisterBenchmark((std::string("engine/") + p.name).c_str(), engine, p.file, p.ext));
		best(benchmark::RegisterBenchmark((std::string("locked/") + p.name).c_str(), engineLocked, p.file, p.ext));
		best(benchmark::RegisterBenchmark((std::string("bare/") + p.name).c_str(), p.bare, p.file));
	}
	best(benchmark::RegisterBenchmark("engine/wave", waveDecoder, "bench.wav"));
	best(benchmark::RegisterBenchmark("bare/wave", bareSndfile, "bench.wav"));

	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
