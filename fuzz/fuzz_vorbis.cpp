// The Ogg Vorbis decoder on arbitrary bytes, as a file of its own or with
// other streams multiplexed in (a video's): every input must open with a
// consistent format and decode to whole frames, or raise an Exception; never
// crash, read out of bounds or hang.

#include "common/Exception.h"
#include "fuzz_bytes.h"
#include "modules/sound/rezidur/VorbisDecoder.h"

#include <cstdint>
#include <cstdlib>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;

	Bytes *file = new Bytes(data, size);
	try
	{
		sound::rezidur::VorbisDecoder d(file, "ogv", 4096);
		int channels = d.getChannels();
		if (channels < 1 || d.getSampleRate() <= 0 || d.getBitDepth() != 16)
			abort();
		int frame = channels * 2;
		if (d.getSize() % frame != 0)
			abort();

		// Vorbis packs at most a few thousand samples into a byte of silence;
		// more than that means the decoder is not moving through the data.
		const int64_t limit = ((int64_t) size + 4096) * 4096 * frame;
		int64_t total = 0;
		for (int pass = 0; pass < 2; pass++)
		{
			int n;
			while ((n = d.decode()) > 0)
			{
				if (n % frame != 0 || n > d.getSize())
					abort();
				total += n;
				if (total > limit)
					abort();
			}
			double duration = d.getDuration();
			d.seek(duration > 0 ? (float) (duration / 2) : 0.0f);
		}
		sound::Decoder *copy = d.clone();
		copy->decode();
		copy->release();
	}
	catch (const Exception &)
	{
	}
	file->release();
	return 0;
}
