// The WAVE decoder on arbitrary bytes: every input must open with a
// consistent format and decode to whole frames, or raise an Exception; never
// crash, read out of bounds or hang.

#include "decoder_target.h"
#include "fuzz_bytes.h"
#include "modules/sound/rezidur/WaveDecoder.h"

#include <cstdint>
#include <cstdlib>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;

	return vozefuzz::withBytes(data, size, [&](Bytes *file) {
		sound::rezidur::WaveDecoder d(file, "wav", 1000);
		// PCM: nothing comes out but what the bytes hold, widened to 16 bits.
		checkDecoder(d, 2, (int64_t) size * 4);
	});
}
