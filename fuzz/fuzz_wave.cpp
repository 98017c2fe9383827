// The WAVE decoder on arbitrary bytes: every input must open with a
// consistent format and decode to whole frames, or raise an Exception; never
// crash, read out of bounds or hang.

#include "common/Exception.h"
#include "fuzz_bytes.h"
#include "modules/sound/rezidur/WaveDecoder.h"

#include <cstdint>
#include <cstdlib>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;

	Bytes *file = new Bytes(data, size);
	try
	{
		sound::rezidur::WaveDecoder d(file, "wav", 1000);
		int channels = d.getChannels(), bits = d.getBitDepth();
		if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || d.getSampleRate() <= 0)
			abort();
		int frame = channels * bits / 8;
		if (d.getSize() % frame != 0)
			abort();

		int64_t total = 0;
		for (int pass = 0; pass < 2; pass++)
		{
			int n;
			while ((n = d.decode()) > 0)
			{
				if (n % frame != 0 || n > d.getSize())
					abort();
				total += n;
			}
			if (!d.isFinished())
				abort();
			d.seek((float) (d.getDuration() / 2));
		}
		if (total > (int64_t) size * 4)
			abort();
	}
	catch (const Exception &)
	{
	}
	file->release();
	return 0;
}
