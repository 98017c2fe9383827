#include "modules/sound/rezidur/Sound.h"
#include "modules/sound/rezidur/CoreAudioDecoder.h"
#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "modules/sound/rezidur/VorbisDecoder.h"
#include "modules/sound/rezidur/WaveDecoder.h"

#include <cctype>

namespace voze
{
namespace sound
{
namespace rezidur
{

sound::Decoder *Sound::newDecoder(Data *data, const std::string &extension, int bufferSize)
{
	std::string ext = extension;
	for (char &c : ext)
		c = (char) std::tolower((unsigned char) c);

	// The order matters: tracker formats never reach the platform decoder,
	// and WAVE goes to the platform decoder whenever it lists "wav".
	if (ModPlugDecoder::accepts(ext))
		return new ModPlugDecoder(data, ext, bufferSize);
	if (VorbisDecoder::accepts(ext))
		return new VorbisDecoder(data, ext, bufferSize);
	if (CoreAudioDecoder::accepts(ext))
		return new CoreAudioDecoder(data, ext, bufferSize);
	if (WaveDecoder::accepts(ext))
		return new WaveDecoder(data, ext, bufferSize);
	return nullptr;
}

} // rezidur
} // sound
} // voze
