#include "modules/video/theora/VideoStream.h"

#include "common/Exception.h"
#include "host/automation.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace voze
{
namespace video
{
namespace theora
{

namespace
{
const long READ_SIZE = 8192;
}

VideoStream::VideoStream(filesystem::File *f)
	: file(f)
{
	ogg_sync_init(&sync);
	th_info_init(&info);
	memset(&stream, 0, sizeof(stream));
	memset(&page, 0, sizeof(page));
	memset(&packet, 0, sizeof(packet));

	try
	{
		parseHeader();
		endTime = findEndTime();
	}
	catch (...)
	{
		freeDecoding();
		throw;
	}

	frameSync.set(new DeltaSync(), StrongRef<FrameSync>::ACQUIRE);
}

VideoStream::~VideoStream()
{
	freeDecoding();
}

void VideoStream::freeDecoding()
{
	if (decoder)
		th_decode_free(decoder);
	decoder = nullptr;
	if (streamInited)
		ogg_stream_clear(&stream);
	streamInited = false;
	th_info_clear(&info);
	ogg_sync_clear(&sync);
}

size_t VideoStream::getSize() const
{
	return front->yplane.size() + front->cbplane.size() + front->crplane.size();
}

// The next complete page of the file into `page`; false at the end of the
// data (a truncated last page counts as the end).
bool VideoStream::readPage()
{
	int reads = 0;
	while (ogg_sync_pageout(&sync, &page) != 1)
	{
		// The first block read must hold a page: anything else is not an
		// Ogg file.
		if (!sawPage && reads > 0)
			throw Exception("Invalid stream");

		char *buffer = ogg_sync_buffer(&sync, READ_SIZE);
		int64_t n = buffer ? file->read(buffer, READ_SIZE) : -1;
		if (n <= 0)
		{
			if (!sawPage)
				throw Exception("Invalid stream");
			return false;
		}
		ogg_sync_wrote(&sync, (long) n);
		reads++;
	}
	sawPage = true;
	return true;
}

// The next packet of the followed logical stream into `packet`; true when
// the stream ended instead (its last page, or the end of the file). With
// waitForEnd, an end-of-stream page read earlier does not stop the search.
bool VideoStream::readPacket(bool waitForEnd)
{
	if (!streamInited)
	{
		if (!readPage())
		{
			eos = true;
			return true;
		}
		serial = ogg_page_serialno(&page);
		ogg_stream_init(&stream, serial);
		streamInited = true;
		ogg_stream_pagein(&stream, &page);
		pagePending = true;
	}

	while (ogg_stream_packetout(&stream, &packet) != 1)
	{
		do
		{
			if (!waitForEnd && pagePending && ogg_page_eos(&page))
			{
				eos = true;
				return true;
			}
			if (!readPage())
			{
				eos = true;
				return true;
			}
			pagePending = false;
			waitForEnd = false;
		} while (ogg_page_serialno(&page) != serial);

		ogg_stream_pagein(&stream, &page);
		pagePending = true;
	}

	return false;
}

void VideoStream::resetReading(uint64_t offset)
{
	file->seek(offset);
	ogg_sync_reset(&sync);
	ogg_stream_reset(&stream);
	pagePending = false;
	packetPending = false;
}

double VideoStream::granuleTime(ogg_int64_t granule) const
{
	return th_granule_time(decoder, granule);
}

void VideoStream::parseHeader()
{
	if (headerParsed)
		return;

	th_comment comment;
	th_comment_init(&comment);
	th_setup_info *setup = nullptr;
	bool foundTheora = false;

	for (;;)
	{
		if (readPacket())
		{
			th_comment_clear(&comment);
			th_setup_free(setup);
			throw Exception("Could not find header");
		}

		int r = th_decode_headerin(&info, &comment, &setup, &packet);
		if (r == 0)
			break; // the first picture packet: every header is in
		if (r > 0)
			foundTheora = true;
		else if (r == TH_ENOTFORMAT && !foundTheora)
		{
			// Not this one: follow the next logical stream instead.
			ogg_stream_clear(&stream);
			streamInited = false;
		}
	}

	// The sizes are checked before the decoder is made: it allocates its
	// frame buffers from the header's frame size at once (gigabytes for a
	// hostile header).
	th_comment_clear(&comment);
	int w = (int) info.pic_width, h = (int) info.pic_height;
	if (info.pic_width < 1 || info.pic_height < 1 || info.pic_width > MAX_SIZE || info.pic_height > MAX_SIZE ||
	    info.frame_width > (ogg_uint32_t) MAX_SIZE + 16 || info.frame_height > (ogg_uint32_t) MAX_SIZE + 16 ||
	    info.pic_x + info.pic_width > info.frame_width || info.pic_y + info.pic_height > info.frame_height)
	{
		th_setup_free(setup);
		throw Exception("Invalid video frame size (%ux%u)", info.pic_width, info.pic_height);
	}

	// A rate of 0 would make every frame time infinite, a huge one would have
	// the worker decode without rest.
	double fps = info.fps_denominator ? (double) info.fps_numerator / info.fps_denominator : 0.0;
	if (!(fps >= 1.0 / 3600.0 && fps <= MAX_FPS))
	{
		th_setup_free(setup);
		throw Exception("Invalid video frame rate (%u/%u)", info.fps_numerator, info.fps_denominator);
	}

	decoder = th_decode_alloc(&info, setup);
	th_setup_free(setup);
	if (decoder == nullptr)
		throw Exception("Invalid stream");

	yx = (int) info.pic_x;
	yy = (int) info.pic_y;
	int cw = w, ch = h;
	cx = yx;
	cy = yy;
	switch (info.pixel_fmt)
	{
	case TH_PF_420:
		cw = (w + 1) / 2;
		ch = (h + 1) / 2;
		cx = yx / 2;
		cy = yy / 2;
		break;
	case TH_PF_422:
		cw = (w + 1) / 2;
		cx = yx / 2;
		break;
	default:
		break;
	}

	frames[0].setSize(w, h, cw, ch);
	frames[1].setSize(w, h, cw, ch);

	// The picture packet read last is decoded by the first fill.
	packetPending = true;
	headerParsed = true;
}

// The end time of the last frame with a granule position, from the last
// pages of the file (read backwards a block at a time until one of this
// stream's pages is found).
double VideoStream::findEndTime()
{
	const int64_t size = file->getSize();
	const int64_t resume = file->tell();
	const int64_t BLOCK = 65536;
	ogg_int64_t last = -1;
	ogg_sync_state tail;
	ogg_sync_init(&tail);
	for (int64_t start = size; last < 0 && start > 0;)
	{
		int64_t end = start;
		start = std::max<int64_t>(0, start - BLOCK);
		ogg_sync_reset(&tail);
		if (!file->seek((uint64_t) start))
			break;
		// A page starting in this block may end in the next one.
		int64_t want = std::min(end + BLOCK, size) - start;
		char *buffer = ogg_sync_buffer(&tail, (long) want);
		int64_t n = buffer ? file->read(buffer, want) : -1;
		if (n <= 0)
			break;
		ogg_sync_wrote(&tail, (long) n);
		ogg_page p;
		int r;
		while ((r = ogg_sync_pageout(&tail, &p)) != 0)
			if (r > 0 && ogg_page_serialno(&p) == serial && ogg_page_granulepos(&p) >= 0)
				last = ogg_page_granulepos(&p);
	}
	ogg_sync_clear(&tail);
	file->seek((uint64_t) resume);
	if (last < 0)
		return std::numeric_limits<double>::infinity();
	return (double) (th_granule_frame(decoder, last) + 1) * info.fps_denominator / info.fps_numerator;
}

void VideoStream::play()
{
	StrongRef<FrameSync> clock = currentSync();
	if (clock->tell() >= endTime)
		clock->seek(0.0);
	clock->play();
}

bool VideoStream::isPlaying() const
{
	StrongRef<FrameSync> clock = currentSync();
	return clock->isPlaying() && clock->tell() < endTime;
}

void VideoStream::seekDecoder(double target)
{
	eos = false;

	// Bisect the file for the last page that ends before the target (the
	// start of the file below 10 ms), then read on from there: the frames
	// after it follow.
	double low = 0.0;
	ogg_int64_t lowGranule = 0;
	if (target >= 0.01)
	{
		double high = (double) file->getSize();
		while (high - low > 0.0001 && high >= 1.0)
		{
			double pos = (low + high) / 2.0;
			resetReading((uint64_t) pos);

			// Packets without a granule position lie inside a page; take the
			// next one that has one.
			bool end = false;
			do
				end = readPacket(true);
			while (!end && packet.granulepos < 0);

			if (end)
			{
				// Past the last page: look earlier.
				high = pos;
				continue;
			}

			double t0 = granuleTime(packet.granulepos);
			double t1 = granuleTime(packet.granulepos + 1);
			if (t0 > target)
				high = pos;
			else
			{
				low = pos;
				lowGranule = packet.granulepos;
				if (target < t1)
					break;
			}
		}
	}

	resetReading((uint64_t) low);
	bool end = false;
	do
		end = readPacket(true);
	while (!end && packet.granulepos < 0);
	th_decode_ctl(decoder, TH_DECCTL_SET_GRANPOS, &lowGranule, sizeof(lowGranule));
	// Granule 0 is on the headers' pages: the next frame is the first one.
	frameIndex = lowGranule > 0 ? th_granule_frame(decoder, lowGranule) : -1;

	lastFrame = nextFrame = -1.0;
	eos = false;
	packetPending = false;
}

StrongRef<VideoStream::FrameSync> VideoStream::currentSync() const
{
	// The sync may be replaced from the main thread: the caller holds it.
	thread::Lock l(bufferMutex);
	return frameSync;
}

void VideoStream::threadedFillBackBuffer(double dt, uint64_t pass)
{
	thread::Lock d(decodeMutex);
	StrongRef<FrameSync> clock = currentSync();
	clock->update(dt, pass);
	decodeFor(clock, clock->getPosition());
}

bool VideoStream::decodeFor(FrameSync *clock, double position)
{
	if (position < lastFrame)
		seekDecoder(position);

	if (eos || position < nextFrame)
		return false;

	for (;;)
	{
		if (!packetPending && readPacket())
		{
			// The pages ran out before the end the last page promised.
			if (nextFrame >= 0.0 && nextFrame < endTime)
				endTime = nextFrame;
			return false;
		}
		packetPending = false;

		int r = th_decode_packetin(decoder, &packet, nullptr);
		if (r == 0 || r == TH_DUPFRAME)
			break;
	}

	// Frames are counted here: after a seek the decoder's own numbering
	// can be a frame off until the next page's granule position.
	if (packet.granulepos >= 0)
		frameIndex = th_granule_frame(decoder, packet.granulepos);
	else
		frameIndex++;

	th_ycbcr_buffer planes;
	th_decode_ycbcr_out(decoder, planes);

	// The frame shows from its own start time: a clock put back before it
	// (even right after a seek, when no earlier frame was decoded) seeks.
	lastFrame = (double) frameIndex * info.fps_denominator / info.fps_numerator;
	nextFrame = (double) (frameIndex + 1) * info.fps_denominator / info.fps_numerator;

	{
		thread::Lock l(bufferMutex);
		frameReady = false;
	}

	Frame *f = back;
	for (int y = 0; y < f->yh; y++)
		memcpy(&f->yplane[(size_t) y * f->yw], planes[0].data + (ptrdiff_t) planes[0].stride * (y + yy) + yx, f->yw);
	for (int y = 0; y < f->ch; y++)
	{
		memcpy(&f->cbplane[(size_t) y * f->cw], planes[1].data + (ptrdiff_t) planes[1].stride * (y + cy) + cx, f->cw);
		memcpy(&f->crplane[(size_t) y * f->cw], planes[2].data + (ptrdiff_t) planes[2].stride * (y + cy) + cx, f->cw);
	}

	// Far behind the clock six times in a row: resynchronise it. (Fixed time
	// steps never lag: the main thread catches up before drawing.)
	if (position > nextFrame && !automation::hasFixedDelta())
	{
		if (++lagCounter > 5)
		{
			clock->seek(position);
			lagCounter = 0;
		}
	}
	else
		lagCounter = 0;

	thread::Lock l(bufferMutex);
	frameReady = true;
	return true;
}

bool VideoStream::swapBuffers()
{
	if (automation::hasFixedDelta())
	{
		// Runs with a fixed time step must show the same frame at the same
		// time every run, not whatever the worker has reached: decode up to
		// the clock here. A damaged stream just stops, as on the worker.
		thread::Lock d(decodeMutex);
		StrongRef<FrameSync> clock = currentSync();
		double position = clock->getPosition();
		try
		{
			while (decodeFor(clock, position))
			{
			}
		}
		catch (const std::exception &)
		{
		}
	}

	if (eos)
		return false;

	thread::Lock l(bufferMutex);
	if (!frameReady)
		return false;
	frameReady = false;
	std::swap(front, back);
	return true;
}

void VideoStream::setSync(FrameSync *s)
{
	thread::Lock l(bufferMutex);
	frameSync = s;
}

VideoStream::FrameSync *VideoStream::getSync() const
{
	thread::Lock l(bufferMutex);
	FrameSync *s = frameSync.get();
	s->retain();
	return s;
}

} // theora
} // video
} // voze
