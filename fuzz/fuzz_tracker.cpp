// The tracker decoder on arbitrary bytes: content that libmodplug would hand
// to a loader that does not hold up is refused before it gets there; what is
// loaded decodes, seeks and rewinds within bounds. Any input must give a
// decoder or an Exception; never a crash, an abort or a hang.

#include "fuzz_bytes.h"
#include "modules/sound/rezidur/ModPlugDecoder.h"

#include <cstdint>
#include <cstdlib>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;

	return vozefuzz::withBytes(data, size, [&](Bytes *file) {
		sound::rezidur::ModPlugDecoder d(file, "mod", 4096);
		if (sound::rezidur::ModPlugDecoder::recognise(data, size) == nullptr)
			abort(); // loaded although refused
		d.getDuration();
		// A bounded number of chunks: a song may be long.
		for (int i = 0; i < 32; i++)
		{
			int n = d.decode();
			if (n < 0 || n > d.getSize() || n % 4 != 0)
				abort();
			if (n == 0)
				break;
		}
		d.seek(1.5f);
		d.decode();
		if (d.rewind())
			d.decode();
	});
}
