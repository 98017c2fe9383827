/*
 * Decodes an in-memory audio file through libsndfile into 8-bit unsigned or 16-bit signed chunks.
 * The constructor opens the file over the mem callbacks, which read the encoded bytes through the
 * source member, and then picks the output depth and fits the chunk buffer to whole frames. decode
 * fills that buffer from the current position; seek and rewind move the position and clear the
 * finished flag. accepts relies on a set of extensions built once from what libsndfile reports.
 */
#include "modules/sound/rezidur/CoreAudioDecoder.h"
#include "common/Exception.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace voze
{
namespace sound
{
namespace rezidur
{

namespace
{

sf_count_t memLength(void *user)
{
	return ((MemoryFile *) user)->size;
}

sf_count_t memSeek(sf_count_t offset, int whence, void *user)
{
	MemoryFile *f = (MemoryFile *) user;
	sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
	sf_count_t target;
	// The offset is compared with the room left instead of being added first, so the sum cannot
	// overflow, and the result is clamped to the data. With size 100 and position 90, a relative
	// offset of 20 lands on 100 and -95 lands on 0.
	if (offset > f->size - base)
		target = f->size;
	else if (offset < -base)
		target = 0;
	else
		target = base + offset;
	f->position = target;
	return target;
}

sf_count_t memRead(void *ptr, sf_count_t count, void *user)
{
	MemoryFile *f = (MemoryFile *) user;
	if (count <= 0 || f->position >= f->size)
		return 0;
	sf_count_t n = count < f->size - f->position ? count : f->size - f->position;
	memcpy(ptr, f->data + f->position, (size_t) n);
	f->position += n;
	return n;
}

// The file is opened for reading only, so this callback just fills its slot and reports nothing
// written.
sf_count_t memWrite(const void *, sf_count_t, void *)
{
	return 0;
}

sf_count_t memTell(void *user)
{
	return ((MemoryFile *) user)->position;
}

// The device decoder's readable formats, by the major format libsndfile uses
// for them, with every extension the device lists for each.
struct PlatformType
{
	int format;
	const char *extensions[4];
};

const PlatformType platformTypes[] = {
	{ SF_FORMAT_WAV, { "wav", "wave", nullptr } },
	{ SF_FORMAT_AIFF, { "aif", "aiff", "aifc", nullptr } },
	{ SF_FORMAT_CAF, { "caf", nullptr } },
	{ SF_FORMAT_AU, { "au", "snd", nullptr } },
	{ SF_FORMAT_FLAC, { "flac", nullptr } },
	{ SF_FORMAT_MPEG, { "mp3", nullptr } },
	{ SF_FORMAT_SD2, { "sd2", nullptr } },
};

// Asks libsndfile which major formats it can read, like the device decoder
// asks for its readable types; a format it does not report is skipped.
const std::set<std::string> &readableExtensions()
{
	// A function-local static is initialised once, even when several threads arrive together, and
	// is only read afterwards.
	static const std::set<std::string> exts = [] {
		std::set<int> majors;
		int count = 0;
		sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(int));
		for (int i = 0; i < count; i++)
		{
			SF_FORMAT_INFO info;
			info.format = i;
			if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info)) == 0)
				majors.insert(info.format & SF_FORMAT_TYPEMASK);
		}
		std::set<std::string> result;
		for (const PlatformType &t : platformTypes)
		{
			if (majors.count(t.format) == 0)
				continue;
			for (const char *const *e = t.extensions; *e != nullptr; e++)
				result.insert(*e);
		}
		return result;
	}();
	return exts;
}

} // anonymous namespace

CoreAudioDecoder::CoreAudioDecoder(Data *data, const std::string &ext, int bufferSize)
	: Decoder(data, ext, bufferSize)
{
	// libsndfile keeps the address of source and uses it in later reads and seeks, so source must
	// stay in place until the file is closed.
	source.data = dataBytes();
	source.size = (sf_count_t) dataSize();
	source.position = 0;

	SF_VIRTUAL_IO io;
	io.get_filelen = memLength;
	io.seek = memSeek;
	io.read = memRead;
	io.write = memWrite;
	io.tell = memTell;

	SF_INFO info;
	// libsndfile expects the format field to be zero when opening for reading.
	memset(&info, 0, sizeof(info));
	file = sf_open_virtual(&io, SFM_READ, &info, &source);
	if (file == nullptr)
		throw Exception("Could open audio file for decoding.");

	if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
	{
		// The destructor does not run when a constructor throws, so the file has to be closed
		// here.
		sf_close(file);
		file = nullptr;
		throw Exception("Could not determine file format.");
	}

	int subtype = info.format & SF_FORMAT_SUBMASK;
	// Depths other than 8-bit PCM, such as 24-bit or float, come out as 16-bit.
	bitDepth = (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8) ? 8 : 16;
	channels = info.channels;
	sampleRate = info.samplerate;
	frames = info.frames;

	// libsndfile reads float files as integers without scaling, so those are
	// read as floats and converted here.
	floatSamples = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;

	try
	{
		fitBufferToFrames(channels, bitDepth);
	}
	catch (...)
	{
		sf_close(file);
		file = nullptr;
		throw;
	}
}

CoreAudioDecoder::~CoreAudioDecoder()
{
	if (file != nullptr)
		sf_close(file);
}

bool CoreAudioDecoder::accepts(const std::string &ext)
{
	return readableExtensions().count(ext) != 0;
}

sound::Decoder *CoreAudioDecoder::clone()
{
	// The clone opens the same bytes afresh, so it starts at the beginning with its own position
	// and buffer.
	return new CoreAudioDecoder(data, extension, bufferSize);
}

int CoreAudioDecoder::decode()
{
	int frameBytes = channels * (bitDepth / 8);
	// Works in whole frames: 16384 bytes of 16-bit stereo hold 4096 frames of 4 bytes.
	sf_count_t want = bufferSize / frameBytes;
	sf_count_t filled = 0;

	// A read may return fewer frames than asked, so reading goes on until the chunk is full or
	// nothing more comes.
	while (filled < want)
	{
		sf_count_t got;
		if (floatSamples)
		{
			floatScratch.resize((size_t) ((want - filled) * channels));
			got = sf_readf_float(file, floatScratch.data(), want - filled);
			short *out = (short *) buffer + filled * channels;
			for (sf_count_t i = 0; i < got * channels; i++)
			{
				float v = floatScratch[(size_t) i];
				// NaN fails both range tests and also v == v, so it becomes 0; other values are
				// clamped so that the conversion to short cannot overflow.
				v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : (v == v ? v : 0.0f));
				out[i] = (short) lrintf(v * 32767.0f);
			}
		}
		else if (bitDepth == 16)
			got = sf_readf_short(file, (short *) buffer + filled * channels, want - filled);
		else
		{
			scratch.resize((size_t) ((want - filled) * channels));
			got = sf_readf_short(file, scratch.data(), want - filled);
			uint8_t *out = (uint8_t *) buffer + filled * channels;
			// The shift keeps the high byte, -128 to 127, and 128 makes it unsigned: 32767 becomes
			// 255 and -32768 becomes 0.
			for (sf_count_t i = 0; i < got * channels; i++)
				out[i] = (uint8_t) ((scratch[(size_t) i] >> 8) + 128);
		}
		if (got <= 0)
		{
			// A read error ends the data like its end does.
			finished = true;
			break;
		}
		filled += got;
	}
	return (int) (filled * frameBytes);
}

bool CoreAudioDecoder::seek(float s)
{
	// Written as a negated test so that NaN, like negative times, goes to the start.
	if (!(s >= 0.0f))
		s = 0.0f;
	double frame = (double) s * sampleRate;
	// The end is tested in double before the cast, so a huge time cannot overflow the frame
	// number. At 44100 Hz, 1.5 seconds is frame 66150.
	sf_count_t target = frame >= (double) frames ? frames : (sf_count_t) frame;
	if (sf_seek(file, target, SEEK_SET) >= 0)
	{
		finished = false;
		return true;
	}
	return false;
}

bool CoreAudioDecoder::rewind()
{
	if (sf_seek(file, 0, SEEK_SET) >= 0)
	{
		finished = false;
		return true;
	}
	return false;
}

double CoreAudioDecoder::getDuration()
{
	// Computed on the first call and kept, since the frame count is fixed when the file is opened.
	if (duration == -2.0)
		duration = frames > 0 ? (double) frames / sampleRate : (frames == 0 ? 0.0 : -1.0);
	return duration;
}

} // rezidur
} // sound
} // voze
