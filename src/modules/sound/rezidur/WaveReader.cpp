/*
 * Parses a RIFF WAVE header in memory and delivers its samples, converted to signed 16-bit if
 * requested. A successful open must come first: it walks the chunks, validates the format and
 * records where the samples lie, how many frames there are and how wide a sample is.
 * setOutputFormat may then change what read produces. read and seek share a position counted in
 * frames, so it means the same in both the stored and the output format.
 */
#include "modules/sound/rezidur/WaveReader.h"

#include <cmath>
#include <cstring>

namespace voze
{
namespace sound
{
namespace rezidur
{

namespace
{

uint16_t le16(const uint8_t *p)
{
	return (uint16_t) (p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t *p)
{
	// Each byte is widened before shifting, because a byte of 128 or more shifted left by 24 would
	// overflow a signed int.
	return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

const uint16_t TAG_PCM = 1;
const uint16_t TAG_FLOAT = 3;
const uint16_t TAG_EXTENSIBLE = 0xFFFE;

// Maps [-1, 1] to [-32767, 32767], clamping values outside it and turning NaN into 0. The clamp
// keeps the result within int16_t: 1.5 gives 32767.
int16_t floatToS16(double v)
{
	if (!(v == v))
		return 0;
	if (v > 1.0)
		v = 1.0;
	else if (v < -1.0)
		v = -1.0;
	return (int16_t) std::lrint(v * 32767.0);
}

} // anonymous namespace

bool WaveReader::open(const uint8_t *bytes, size_t size, std::string &error)
{
	if (size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
	{
		error = "not a RIFF WAVE file";
		return false;
	}
	// The stored size leaves out the 8 bytes of the tag and the size field itself, so a stored 36
	// means the file ends at 44. The sum is made in 64 bits and cannot wrap.
	uint64_t riffEnd = (uint64_t) le32(bytes + 4) + 8;
	if (riffEnd > size)
	{
		error = "the RIFF size is larger than the file";
		return false;
	}

	bool haveFormat = false;
	bool haveData = false;
	uint16_t tag = 0;
	int bits = 0;
	int blockAlign = 0;
	uint64_t dataOffset = 0, dataSize = 0;

	uint64_t pos = 12;
	while (pos + 8 <= riffEnd)
	{
		const uint8_t *chunk = bytes + pos;
		uint64_t chunkSize = le32(chunk + 4);
		uint64_t body = pos + 8;
		// body is at most riffEnd here, thanks to the loop condition, so the subtraction cannot go
		// below zero.
		if (chunkSize > riffEnd - body)
		{
			error = std::string("the '") + std::string((const char *) chunk, 4) + "' chunk is larger than the file";
			return false;
		}

		if (memcmp(chunk, "fmt ", 4) == 0)
		{
			if (chunkSize < 16)
			{
				error = "the format chunk is too short";
				return false;
			}
			const uint8_t *f = bytes + body;
			tag = le16(f);
			channels = le16(f + 2);
			sampleRate = (int) le32(f + 4);
			blockAlign = le16(f + 12);
			bits = le16(f + 14);
			if (tag == TAG_EXTENSIBLE)
			{
				if (chunkSize < 40)
				{
					error = "the extensible format chunk is too short";
					return false;
				}
				// In the extensible layout the real encoding tag is the first two bytes of the
				// subformat field at offset 24.
				tag = le16(f + 24);
			}
			haveFormat = true;
		}
		else if (memcmp(chunk, "data", 4) == 0 && !haveData)
		{
			dataOffset = body;
			dataSize = chunkSize;
			haveData = true;
		}
		// Chunks are padded to an even size.
		pos = body + chunkSize + (chunkSize & 1);
	}

	if (!haveFormat)
	{
		error = "no format chunk";
		return false;
	}
	if (!haveData)
	{
		error = "no data chunk";
		return false;
	}
	if (channels <= 0)
	{
		error = "invalid channel count 0";
		return false;
	}
	if (sampleRate <= 0)
	{
		error = "invalid sample rate " + std::to_string((unsigned) sampleRate);
		return false;
	}
	// The division below must come out exact: an alignment of 4 with 2 channels gives 2 bytes per
	// sample, while 5 is refused.
	if (blockAlign <= 0 || blockAlign % channels != 0)
	{
		error = "invalid block alignment " + std::to_string(blockAlign);
		return false;
	}

	// The container size decides the layout; bits per sample may be smaller
	// (12-bit audio in 16-bit containers).
	bytesPerSample = blockAlign / channels;
	if (bits <= 0 || bits > bytesPerSample * 8)
	{
		error = "invalid bits per sample " + std::to_string(bits);
		return false;
	}

	if (tag == TAG_PCM)
	{
		switch (bytesPerSample)
		{
		case 1: format = FORMAT_U8; break;
		case 2: format = FORMAT_S16; break;
		case 3: format = FORMAT_S24; break;
		case 4: format = FORMAT_S32; break;
		default:
			error = "unsupported PCM sample size " + std::to_string(bytesPerSample * 8);
			return false;
		}
	}
	else if (tag == TAG_FLOAT)
	{
		switch (bytesPerSample)
		{
		case 4: format = FORMAT_F32; break;
		case 8: format = FORMAT_F64; break;
		default:
			error = "unsupported float sample size " + std::to_string(bytesPerSample * 8);
			return false;
		}
	}
	else
	{
		error = "unsupported encoding " + std::to_string(tag);
		return false;
	}

	// Points into the caller's bytes without copying them, so they must outlive the reader.
	samples = bytes + dataOffset;
	// Bytes after the last whole frame are dropped: 10 data bytes at an alignment of 4 make 2
	// frames.
	frameCount = dataSize / (uint64_t) blockAlign;
	position = 0;
	output = format;
	return true;
}

bool WaveReader::setOutputFormat(SampleFormat f)
{
	if (f != format && f != FORMAT_S16)
		return false;
	output = f;
	return true;
}

size_t WaveReader::read(void *out, size_t bytes)
{
	int inFrame = bytesPerSample * channels;
	int outSample = output == FORMAT_S16 ? 2 : bytesPerSample;
	int outFrame = outSample * channels;

	// Rounds down to whole output frames, so 10 bytes of room for 16-bit stereo take 2 frames and
	// return 8. Less than one frame of room returns 0, just like the end of the data.
	uint64_t frames = bytes / (size_t) outFrame;
	if (frames > frameCount - position)
		frames = frameCount - position;
	if (frames == 0)
		return 0;

	const uint8_t *in = samples + position * (uint64_t) inFrame;
	size_t count = (size_t) frames * (size_t) channels;

	if (output == format)
		memcpy(out, in, count * (size_t) bytesPerSample);
	else
	{
		int16_t *o = (int16_t *) out;
		for (size_t i = 0; i < count; i++)
		{
			const uint8_t *s = in + i * (size_t) bytesPerSample;
			switch (format)
			{
			// Unsigned 8-bit audio is centred on 128, so 128 becomes 0 and 255 becomes 127 * 256 =
			// 32512.
			case FORMAT_U8: o[i] = (int16_t) (((int) s[0] - 128) << 8); break;
			case FORMAT_S16: o[i] = (int16_t) le16(s); break;
			// Keeps the top two bytes of the little-endian sample: 0x123456 becomes 0x1234. The
			// 32-bit case skips two low bytes in the same way.
			case FORMAT_S24: o[i] = (int16_t) le16(s + 1); break;
			case FORMAT_S32: o[i] = (int16_t) le16(s + 2); break;
			case FORMAT_F32:
			{
				float v;
				uint32_t u = le32(s);
				memcpy(&v, &u, 4);
				o[i] = floatToS16(v);
				break;
			}
			case FORMAT_F64:
			{
				double v;
				uint64_t u = (uint64_t) le32(s) | ((uint64_t) le32(s + 4) << 32);
				memcpy(&v, &u, 8);
				o[i] = floatToS16(v);
				break;
			}
			}
		}
	}

	position += frames;
	return (size_t) frames * (size_t) outFrame;
}

bool WaveReader::seek(uint64_t frame)
{
	// A frame past the end lands on the end, where read returns 0; this also keeps frameCount -
	// position in read from wrapping.
	position = frame < frameCount ? frame : frameCount;
	return true;
}

} // rezidur
} // sound
} // voze
