// The WAVE decoder on arbitrary bytes: every input must open with a
// consistent format and decode to whole frames, or raise an Exception; never
// crash, read out of bounds or hang.

#include "common/Exception.h"
#include "modules/sound/rezidur/WaveDecoder.h"

#include <cstdint>
#include <cstdlib>

namespace
{

class Bytes : public voze::Data
{
public:
	Bytes(const void *d, size_t s) : data(d), size(s) {}
	void *getData() const override { return (void *) data; }
	size_t getSize() const override { return size; }

private:
	const void *data;
	size_t size;
};

} // anonymous namespace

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
