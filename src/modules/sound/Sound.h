#pragma once

#include "common/Data.h"
#include "common/Module.h"
#include "modules/sound/Decoder.h"
#include "modules/sound/SoundData.h"

#include <string>

namespace voze
{
namespace sound
{

class Sound : public Module
{
public:
	static const int DEFAULT_BUFFER_SIZE = 16384;

	~Sound() override {}
	ModuleType getModuleType() const override { return M_SOUND; }

	// The decoder for data named with `extension` (any case), or null when no
	// decoder accepts that extension. Throws when the chosen decoder cannot
	// read the data.
	virtual Decoder *newDecoder(Data *data, const std::string &extension, int bufferSize) = 0;

	SoundData *newSoundData(Decoder *decoder) { return new SoundData(decoder); }
	SoundData *newSoundData(int samples, int rate, int bits, int channels)
	{
		return new SoundData(samples, rate, bits, channels);
	}
};

} // sound
} // voze
