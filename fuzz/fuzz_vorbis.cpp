// The Ogg Vorbis decoder on arbitrary bytes, as a file of its own or with
// other streams multiplexed in (a video's): every input must open with a
// consistent format and decode to whole frames, or raise an Exception; never
// crash, read out of bounds or hang.

#include "decoder_target.h"
#include "fuzz_bytes.h"
#include "modules/sound/rezidur/VorbisDecoder.h"

#include <cstdint>
#include <cstdlib>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;

	return vozefuzz::withBytes(data, size, [&](Bytes *file) {
		sound::rezidur::VorbisDecoder d(file, "ogv", 4096);
		if (d.getBitDepth() != 16)
			abort();
		// Vorbis packs at most a few thousand samples into a byte of
		// silence.
		checkDecoder(d, 255, ((int64_t) size + 4096) * 4096 * d.getChannels() * 2);
		sound::Decoder *copy = d.clone();
		copy->decode();
		copy->release();
	});
}
