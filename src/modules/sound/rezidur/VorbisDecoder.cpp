#include "modules/sound/rezidur/VorbisDecoder.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstring>

namespace voze
{
namespace sound
{
namespace rezidur
{

namespace
{

// Works like fread: copies what is left, up to size * nmemb bytes, and returns the number of whole
// items. With 100 bytes left and 8192 wanted at size 1, it returns 100.
size_t vorbisRead(void *ptr, size_t size, size_t nmemb, void *datasource)
{
	VorbisSource *s = (VorbisSource *) datasource;
	// Keeps the division in the return statement from dividing by zero.
	if (size == 0)
		return 0;
	int64_t left = s->size - s->position;
	int64_t wanted = (int64_t) (size * nmemb);
	int64_t n = wanted < left ? wanted : left;
	if (n <= 0)
		return 0;
	memcpy(ptr, s->data + s->position, (size_t) n);
	s->position += n;
	return (size_t) n / size;
}

// Every position stays inside [0, size]: a seek before the start or past the
// end lands on the nearest edge.
int vorbisSeek(void *datasource, ogg_int64_t offset, int whence)
{
	VorbisSource *s = (VorbisSource *) datasource;
	int64_t base = 0;
	switch (whence)
	{
	case SEEK_SET: base = 0; break;
	case SEEK_CUR: base = s->position; break;
	case SEEK_END: base = s->size; break;
	default: return -1;
	}
	int64_t target;
	// Compares before adding, so base + offset cannot overflow. With size 100 and base 40, an
	// offset of 70 exceeds 60 and lands on 100, while -50 is below -40 and lands on 0.
	if (offset > s->size - base)
		target = s->size;
	else if (offset < -base)
		target = 0;
	else
		target = base + offset;
	s->position = target;
	return 0;
}

int vorbisClose(void *)
{
	// The bytes belong to the data object, which outlives the stream.
	return 0;
}

long vorbisTell(void *datasource)
{
	return (long) ((VorbisSource *) datasource)->position;
}

} // anonymous namespace

std::shared_ptr<const std::vector<char>> VorbisDecoder::vorbisPagesOf(const char *data, size_t size)
{
	// Per Vorbis stream: the sequence number of its last page kept, and
	// whether that was its last page.
	struct Stream
	{
		long serial;
		long sequence;
		bool ended;
	};
	std::vector<Stream> streams;
	std::vector<char> pages;
	// Anything but a clean file of Vorbis pages: other streams, bytes
	// between pages, pages repeated, out of order or after their stream's
	// end. libvorbisfile and libogg mishandle some of these (a page
	// repeated after the end makes libogg move a negative length), so the
	// decoder reads the cleaned copy instead.
	bool unclean = false;

	ogg_sync_state sync;
	ogg_sync_init(&sync);
	size_t fed = 0;
	for (;;)
	{
		ogg_page page;
		long n = ogg_sync_pageseek(&sync, &page);
		if (n == 0)
		{
			// Fed in blocks so only one block sits in libogg's buffer.
			if (fed >= size)
				break;
			long block = (long) std::min(size - fed, (size_t) 65536);
			char *buffer = ogg_sync_buffer(&sync, block);
			if (buffer == nullptr)
				break;
			memcpy(buffer, data + fed, (size_t) block);
			ogg_sync_wrote(&sync, block);
			fed += (size_t) block;
			continue;
		}
		if (n < 0)
		{
			unclean = true; // bytes between pages
			continue;
		}

		long serial = ogg_page_serialno(&page);
		long sequence = ogg_page_pageno(&page);
		auto it = std::find_if(streams.begin(), streams.end(), [serial](const Stream &st) { return st.serial == serial; });
		if (ogg_page_bos(&page) && it == streams.end())
		{
			// A Vorbis stream starts with its identification header.
			if (page.body_len >= 7 && page.body[0] == 1 && memcmp(page.body + 1, "vorbis", 6) == 0)
				it = streams.insert(streams.end(), Stream{ serial, sequence - 1, false });
			else
				unclean = true;
		}
		if (it == streams.end() || it->ended || sequence <= it->sequence)
		{
			unclean = true;
			continue;
		}
		it->sequence = sequence;
		it->ended = ogg_page_eos(&page) != 0;
		pages.insert(pages.end(), page.header, page.header + page.header_len);
		pages.insert(pages.end(), page.body, page.body + page.body_len);
	}
	ogg_sync_clear(&sync);
	if (!unclean || streams.empty())
		return nullptr;
	return std::make_shared<const std::vector<char>>(std::move(pages));
}

VorbisDecoder::VorbisDecoder(Data *data, const std::string &ext, int bufferSize)
	: VorbisDecoder(data, ext, bufferSize, vorbisPagesOf((const char *) data->getData(), data->getSize()))
{
}

VorbisDecoder::VorbisDecoder(Data *data, const std::string &ext, int bufferSize,
                             std::shared_ptr<const std::vector<char>> vorbisPages)
	: Decoder(data, ext, bufferSize)
	, pages(std::move(vorbisPages))
{
	source.data = pages ? pages->data() : dataBytes();
	source.size = (int64_t) (pages ? pages->size() : dataSize());
	source.position = 0;

	ov_callbacks callbacks;
	callbacks.read_func = vorbisRead;
	callbacks.seek_func = vorbisSeek;
	callbacks.close_func = vorbisClose;
	callbacks.tell_func = vorbisTell;

	if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0)
		throw Exception("Could not read Ogg bitstream");

	vorbis_info *info = ov_info(&file, -1);
	if (info == nullptr || info->channels <= 0 || info->rate <= 0)
	{
		ov_clear(&file);
		throw Exception("Could not read Ogg bitstream");
	}
	channels = info->channels;
	sampleRate = (int) info->rate;
	fitBufferToFrames(channels, 16);
}

VorbisDecoder::~VorbisDecoder()
{
	ov_clear(&file);
}

bool VorbisDecoder::accepts(const std::string &ext)
{
	return ext == "ogg" || ext == "oga" || ext == "ogv";
}

sound::Decoder *VorbisDecoder::clone()
{
	return new VorbisDecoder(data, extension, bufferSize, pages);
}

int VorbisDecoder::decode()
{
	int filled = 0;
	// Counts errors in a row and is reset by delivered data. Codes from -127 up, such as OV_HOLE
	// (-3), are retried until the 65th; lower ones, such as OV_EBADLINK (-137), make decode return
	// -1.
	int stalls = 0;
	while (filled < bufferSize)
	{
		int bitstream = 0;
		// Requests little-endian, 2-byte, signed samples. One call may deliver less than asked,
		// hence the loop.
		long got = ov_read(&file, buffer + filled, bufferSize - filled, 0, 2, 1, &bitstream);
		if (got > 0)
		{
			filled += (int) got;
			stalls = 0;
		}
		else if (got == 0)
		{
			finished = true;
			break;
		}
		else if (got < -127)
			return -1;
		else if (++stalls > 64)
		{
			// Holes are skipped, but a stream that only ever reports them
			// has nothing more to give.
			finished = true;
			break;
		}
	}
	return filled;
}

bool VorbisDecoder::seek(float s)
{
	int result;
	if (s <= 0.000001f)
		result = ov_raw_seek(&file, 0);
	else
		result = ov_time_seek(&file, s);
	if (result == 0)
	{
		finished = false;
		return true;
	}
	return false;
}

bool VorbisDecoder::rewind()
{
	if (ov_raw_seek(&file, 0) == 0)
	{
		finished = false;
		return true;
	}
	return false;
}

bool VorbisDecoder::isSeekable()
{
	return ov_seekable(&file) != 0;
}

double VorbisDecoder::getDuration()
{
	if (duration == -2.0)
	{
		double t = ov_time_total(&file, -1);
		// A failure is cached as -1.0, which differs from the -2.0 marker, so it is not computed
		// again.
		duration = t < 0 ? -1.0 : t;
	}
	return duration;
}

} // rezidur
} // sound
} // voze
