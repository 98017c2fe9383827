/*
 * Decodes WAVE bytes by handing all parsing and sample conversion to a WaveReader. The constructor
 * opens the reader and settles the output format, decode fills the inherited buffer from it, and
 * seek and rewind move its frame position and clear the finished flag.
 */
#include "modules/sound/rezidur/WaveDecoder.h"
#include "common/Exception.h"

namespace voze
{
namespace sound
{
namespace rezidur
{

WaveDecoder::WaveDecoder(Data *data, const std::string &ext, int bufferSize)
	: Decoder(data, ext, bufferSize)
{
	std::string why;
	if (!reader.open((const uint8_t *) dataBytes(), dataSize(), why))
		throw Exception("Could not open WAVE: %s", why.c_str());

	if (reader.getChannels() > 2)
		throw Exception("Multichannel audio not supported");

	WaveReader::SampleFormat f = reader.getFormat();
	// 8-bit and 16-bit PCM pass through unchanged; 24-bit, 32-bit and float samples are delivered
	// as 16-bit.
	if (f != WaveReader::FORMAT_U8 && f != WaveReader::FORMAT_S16)
	{
		if (!reader.setOutputFormat(WaveReader::FORMAT_S16))
			throw Exception("Could not set output format");
	}

	bitDepth = f == WaveReader::FORMAT_U8 ? 8 : 16;
	sampleRate = reader.getSampleRate();
	// WaveReader::read returns 0 when the space left is smaller than a frame, and decode takes 0
	// for the end, so the buffer has to hold whole frames.
	fitBufferToFrames(reader.getChannels(), bitDepth);
}

bool WaveDecoder::accepts(const std::string &ext)
{
	return ext == "wav";
}

sound::Decoder *WaveDecoder::clone()
{
	return new WaveDecoder(data, extension, bufferSize);
}

int WaveDecoder::decode()
{
	size_t filled = 0;
	while (filled < (size_t) bufferSize)
	{
		size_t got = reader.read(buffer + filled, (size_t) bufferSize - filled);
		if (got == 0)
		{
			finished = true;
			break;
		}
		filled += got;
	}
	return (int) filled;
}

bool WaveDecoder::seek(float s)
{
	// Written as a negation so that NaN, too, becomes 0.
	if (!(s >= 0.0f))
		s = 0.0f;
	// Limited as a double before the cast, since converting a value beyond uint64_t is undefined.
	double frame = (double) s * reader.getSampleRate();
	if (reader.seek(frame >= (double) reader.getFrameCount() ? reader.getFrameCount() : (uint64_t) frame))
	{
		finished = false;
		return true;
	}
	return false;
}

bool WaveDecoder::rewind()
{
	if (reader.seek(0))
	{
		finished = false;
		return true;
	}
	return false;
}

double WaveDecoder::getDuration()
{
	return (double) reader.getFrameCount() / (double) reader.getSampleRate();
}

} // rezidur
} // sound
} // voze
