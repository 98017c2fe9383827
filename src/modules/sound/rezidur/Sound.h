/*
 * Creates the decoder for a lowercased extension by asking ModPlugDecoder, VorbisDecoder,
 * CoreAudioDecoder and WaveDecoder in turn.
 */
#pragma once

#include "modules/sound/Sound.h"

namespace voze
{
namespace sound
{
namespace rezidur
{

class Sound : public sound::Sound
{
public:
	const char *getName() const override { return "voze.sound.rezidur"; }
	sound::Decoder *newDecoder(Data *data, const std::string &extension, int bufferSize) override;
};

} // rezidur
} // sound
} // voze
