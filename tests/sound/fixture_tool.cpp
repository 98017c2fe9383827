// Writes a 440 Hz test tone in a format sox cannot write here (MP3), through
// libsndfile.  fixture_tool OUT.mp3 RATE CHANNELS SECONDS
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
	if (argc != 5)
	{
		fprintf(stderr, "usage: fixture_tool OUT.mp3 RATE CHANNELS SECONDS\n");
		return 2;
	}
	SF_INFO info = {};
	info.samplerate = atoi(argv[2]);
	info.channels = atoi(argv[3]);
	info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
	SNDFILE *f = sf_open(argv[1], SFM_WRITE, &info);
	if (f == nullptr)
	{
		fprintf(stderr, "%s\n", sf_strerror(nullptr));
		return 1;
	}
	long frames = (long) (atof(argv[4]) * info.samplerate);
	std::vector<float> buf((size_t) frames * info.channels);
	for (long i = 0; i < frames; i++)
		for (int c = 0; c < info.channels; c++)
			buf[(size_t) (i * info.channels + c)] = 0.5f * (float) std::sin(2 * M_PI * 440.0 * i / info.samplerate);
	sf_writef_float(f, buf.data(), frames);
	sf_close(f);
	return 0;
}
