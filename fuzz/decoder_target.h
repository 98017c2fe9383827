#pragma once

// The shared checks of the sound decoder fuzz targets: a decoder made from
// arbitrary bytes reports a consistent format and decodes to whole frames,
// chunk by chunk, to its end (or a decoding error), twice: from the start
// and after a seek to the middle. At most `maxBytes` come out in all, so a
// decoder that stops moving through its data shows as an abort, not a hang.

#include "modules/sound/Decoder.h"

#include <cstdint>
#include <cstdlib>

inline void checkDecoder(voze::sound::Decoder &d, int maxChannels, int64_t maxBytes)
{
	int channels = d.getChannels(), bits = d.getBitDepth();
	if (channels < 1 || channels > maxChannels || (bits != 8 && bits != 16) || d.getSampleRate() <= 0)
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
			if (total > maxBytes)
				abort();
		}
		if (n == 0 && !d.isFinished())
			abort();
		double duration = d.getDuration();
		d.seek(duration > 0 ? (float) (duration / 2) : 0.0f);
	}
}
