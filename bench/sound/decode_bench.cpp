// Decoding throughput (PCM bytes per second) of each decoder, next to a bare
// loop over the same library decoding the same file into the same chunk size.
#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "modules/sound/rezidur/Sound.h"
#include "modules/sound/rezidur/VorbisDecoder.h"
#include "modules/sound/rezidur/WaveDecoder.h"
#include "modules/sound/rezidur/WaveReader.h"

#include "../../tests/sound/sound_test_util.h"

#include <benchmark/benchmark.h>
#include <libmodplug/modplug.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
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

void engine(benchmark::State &state, const char *file, const char *ext)
{
	auto data = load(file);
	sound::rezidur::Sound module;
	int64_t bytes = 0;
	for (auto _ : state)
	{
		sound::Decoder *d = module.newDecoder(data, ext, CHUNK);
		int n;
		while ((n = d->decode()) > 0)
			bytes += n;
		d->release();
	}
	state.SetBytesProcessed(bytes);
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
	std::vector<char> buf(CHUNK);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		OggVorbis_File vf;
		if (ov_open_callbacks(fopen((std::string(SOUND_FIXTURES) + "/" + file).c_str(), "rb"), &vf, nullptr, 0,
		                      OV_CALLBACKS_DEFAULT) < 0)
			throw std::runtime_error("ov_open");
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

// The WAVE decoder's library is its own reader.
void bareWaveReader(benchmark::State &state, const char *file)
{
	auto data = load(file);
	std::vector<char> buf(CHUNK);
	int64_t bytes = 0;
	for (auto _ : state)
	{
		sound::rezidur::WaveReader r;
		std::string why;
		r.open((const uint8_t *) data->getData(), data->getSize(), why);
		size_t n;
		while ((n = r.read(buf.data(), CHUNK)) > 0)
			bytes += (int64_t) n;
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

BENCHMARK_CAPTURE(engine, vorbis, "bench.ogg", "ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareVorbis, vorbis, "bench.ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine, modplug, "song.mod", "mod")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareModPlug, modplug, "song.mod")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine, platform_wav, "bench.wav", "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareSndfile, platform_wav, "bench.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine, platform_flac, "bench.flac", "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareSndfile, platform_flac, "bench.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine, platform_mp3, "bench.mp3", "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareSndfile, platform_mp3, "bench.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waveDecoder, wave, "bench.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareWaveReader, wave, "bench.wav")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
