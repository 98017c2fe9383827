// The Theora stream driven by hand, one worker pass at a time, so frame
// timing, seeking, pausing and the end of the stream are exact: frame i of
// the fixtures has luma 16 + 10 * i.

#include "common/Exception.h"
#include "modules/video/theora/VideoStream.h"
#include "MemoryFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace voze;
using video::theora::VideoStream;

namespace
{

std::vector<unsigned char> readFixture(const std::string &name)
{
	std::vector<unsigned char> out;
	FILE *f = fopen((std::string(VOZE_VIDEO_FIXTURES) + "/" + name).c_str(), "rb");
	if (f == nullptr)
		return out;
	unsigned char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

struct Stream
{
	explicit Stream(std::vector<unsigned char> bytes)
	{
		MemoryFile *file = new MemoryFile(std::move(bytes), "clip.ogv");
		try
		{
			stream = new VideoStream(file);
		}
		catch (...)
		{
			file->release();
			throw;
		}
		file->release();
	}
	explicit Stream(const char *fixture) : Stream(readFixture(fixture)) {}
	~Stream() { stream->release(); }

	// One worker pass of dt seconds; the frame index on the front buffer
	// after a swap, or -1 when no new frame came.
	int step(double dt)
	{
		stream->threadedFillBackBuffer(dt, ++pass);
		if (!stream->swapBuffers())
			return -1;
		return frameIndex();
	}

	int frameIndex() const
	{
		int y = stream->getFrontBuffer()->yplane[0];
		return (int) ((y - 16 + 5) / 10);
	}

	VideoStream *stream = nullptr;
	uint64_t pass = 0;
};

} // anonymous namespace

TEST(VideoStream, PicturePlanesFollowThePixelFormat)
{
	Stream s("clip.ogv");
	EXPECT_EQ(s.stream->getWidth(), 64);
	EXPECT_EQ(s.stream->getHeight(), 48);
	const video::VideoStream::Frame *f = s.stream->getFrontBuffer();
	EXPECT_EQ(f->cw, 32);
	EXPECT_EQ(f->ch, 24);
	// Black before the first frame.
	EXPECT_EQ(f->yplane[0], 16);
	EXPECT_EQ(f->cbplane[0], 128);

	// The picture, not the coded frame (padded to 48x32).
	Stream odd("odd.ogv");
	EXPECT_EQ(odd.stream->getWidth(), 33);
	EXPECT_EQ(odd.stream->getHeight(), 17);
	EXPECT_EQ(odd.stream->getFrontBuffer()->cw, 17);
	EXPECT_EQ(odd.stream->getFrontBuffer()->ch, 9);
}

TEST(VideoStream, EveryFrameShowsAtItsTime)
{
	Stream s("clip.ogv");
	// Paused, the first frame shows and nothing more.
	EXPECT_EQ(s.step(0.05), 0);
	EXPECT_EQ(s.step(0.05), -1);
	s.stream->play();

	// Steps of 25 ms from 0: frame i becomes current at i / 10 s.
	std::vector<int> shown = { 0 };
	for (int n = 1; n <= 100; n++)
	{
		int f = s.step(0.025);
		double t = s.stream->tell();
		if (f >= 0)
		{
			shown.push_back(f);
			EXPECT_EQ(f, (int) (t * 10 + 1e-9)) << "at " << t;
		}
	}
	ASSERT_EQ(shown.size(), 20u);
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(shown[i], i);
	// Past the last frame: the end of the stream, no further swaps.
	EXPECT_EQ(s.step(0.1), -1);
}

TEST(VideoStream, PlayingEndsWithTheLastFrame)
{
	Stream s("clip.ogv");
	EXPECT_DOUBLE_EQ(s.stream->getEndTime(), 2.0);
	s.stream->play();
	for (int i = 0; i < 39; i++)
		s.step(0.05);
	EXPECT_TRUE(s.stream->isPlaying()) << "at " << s.stream->tell();
	s.step(0.05);
	EXPECT_FALSE(s.stream->isPlaying()) << "at " << s.stream->tell();
	EXPECT_EQ(s.frameIndex(), 19);

	// A seek back plays on from there; play after the end starts over,
	// also right after a seek has shown one frame.
	s.stream->seek(1.5);
	EXPECT_TRUE(s.stream->isPlaying());
	EXPECT_GE(s.step(0.0), 12);
	s.stream->seek(2.5);
	s.stream->play();
	EXPECT_EQ(s.step(0.0), 0);
	s.stream->seek(1.5);
	int f = -1;
	for (int i = 0; i < 20 && f != 15; i++)
		f = s.step(0.0);
	EXPECT_EQ(f, 15);
	s.stream->seek(2.5);
	EXPECT_FALSE(s.stream->isPlaying());
	s.stream->play();
	EXPECT_EQ(s.stream->tell(), 0.0);
	EXPECT_EQ(s.step(0.0), 0);
	EXPECT_TRUE(s.stream->isPlaying());

	// A file cut short ends where its frames run out.
	std::vector<unsigned char> bytes = readFixture("silent.ogv");
	bytes.resize(bytes.size() / 2);
	Stream cut(bytes);
	EXPECT_LT(cut.stream->getEndTime(), 2.0);
	cut.stream->play();
	for (int i = 0; i < 50 && cut.stream->isPlaying(); i++)
		cut.step(0.05);
	EXPECT_FALSE(cut.stream->isPlaying());
	EXPECT_LT(cut.stream->tell(), cut.stream->getEndTime() + 0.11);
}

TEST(VideoStream, PauseHoldsTheClock)
{
	Stream s("clip.ogv");
	s.stream->play();
	s.step(0.35);
	s.stream->pause();
	double at = s.stream->tell();
	for (int i = 0; i < 10; i++)
		s.step(0.1);
	EXPECT_DOUBLE_EQ(s.stream->tell(), at);
	EXPECT_FALSE(s.stream->isPlaying());
}

TEST(VideoStream, SeekingBackAndRewindingAfterTheEnd)
{
	Stream s("clip.ogv");
	s.stream->play();
	for (int i = 0; i < 30; i++)
		s.step(0.1);

	// Backwards into the middle: the frame at that time shows.
	s.stream->seek(1.25);
	int f = -1;
	for (int i = 0; i < 8 && f < 0; i++)
		f = s.step(0.0);
	EXPECT_EQ(f, 12);

	// Rewinding at the end plays from the first frame again (looping).
	for (int i = 0; i < 30; i++)
		s.step(0.1);
	s.stream->seek(0);
	f = s.step(0.0);
	EXPECT_EQ(f, 0);
	EXPECT_EQ(s.step(0.1), 1);
}

TEST(VideoStream, ASharedClockAdvancesOncePerPass)
{
	Stream a("clip.ogv"), b("silent.ogv");
	video::VideoStream::FrameSync *sync = a.stream->getSync();
	b.stream->setSync(sync);
	sync->release();
	a.stream->play();

	// One worker pass decodes both streams with the same elapsed time.
	for (uint64_t pass = 1; pass <= 10; pass++)
	{
		a.stream->threadedFillBackBuffer(0.05, pass);
		b.stream->threadedFillBackBuffer(0.05, pass);
	}
	EXPECT_NEAR(a.stream->tell(), 0.5, 1e-9);
	EXPECT_NEAR(b.stream->tell(), 0.5, 1e-9);
	EXPECT_TRUE(b.stream->isPlaying());
}

TEST(VideoStream, TruncatedStreamsEndCleanly)
{
	std::vector<unsigned char> bytes = readFixture("clip.ogv");
	ASSERT_GT(bytes.size(), 10000u);
	bytes.resize(bytes.size() * 6 / 10);
	Stream s(bytes);
	s.stream->play();
	int frames = 0;
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 60; i++)
		frames += s.step(0.1) >= 0;
	EXPECT_GT(frames, 3);
	EXPECT_LT(frames, 20);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

namespace
{

// Ogg's page checksum (CRC-32, polynomial 0x04c11db7, no reflection).
uint32_t oggCrc(const unsigned char *p, size_t n)
{
	uint32_t crc = 0;
	for (size_t i = 0; i < n; i++)
	{
		crc ^= (uint32_t) p[i] << 24;
		for (int b = 0; b < 8; b++)
			crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
	}
	return crc;
}

// The fixture with bytes of the Theora identification header (the first
// packet, alone on the first page) replaced, the page checksum fixed.
std::vector<unsigned char> patchIdent(size_t at, std::vector<unsigned char> value)
{
	std::vector<unsigned char> b = readFixture("silent.ogv");
	size_t segments = b[26];
	size_t header = 27 + segments, body = 0;
	for (size_t i = 0; i < segments; i++)
		body += b[27 + i];
	std::copy(value.begin(), value.end(), b.begin() + header + at);
	for (int i = 0; i < 4; i++)
		b[22 + i] = 0;
	uint32_t crc = oggCrc(b.data(), header + body);
	for (int i = 0; i < 4; i++)
		b[22 + i] = (unsigned char) (crc >> (8 * i));
	return b;
}

long peakResidentKB()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return u.ru_maxrss;
}

} // anonymous namespace

std::vector<unsigned char> cut(std::vector<unsigned char> b, size_t n)
{
	b.resize(std::min(n, b.size()));
	return b;
}

TEST(VideoStream, BadHeadersAreRefused)
{
	struct Case
	{
		const char *name;
		std::vector<unsigned char> bytes;
	};
	const Case cases[] = {
		{ "zero picture width", patchIdent(14, { 0, 0, 0 }) },
		{ "picture wider than the frame", patchIdent(14, { 0xFF, 0xFF, 0xFF }) },
		{ "frame rate 0/1", patchIdent(22, { 0, 0, 0, 0 }) },
		{ "frame rate 1/0", patchIdent(26, { 0, 0, 0, 0 }) },
		{ "frame rate 2^32-1", patchIdent(22, { 0xFF, 0xFF, 0xFF, 0xFF }) },
		// Frames far larger than any picture the engine shows: refused before
		// the decoder allocates its frame buffers (gigabytes for these).
		{ "frame of 20000x20000", patchIdent(10, { 0x04, 0xE2, 0x04, 0xE2, 0x00, 0x4E, 0x20, 0x00, 0x4E, 0x20 }) },
		{ "frame of 65535x65535 macroblocks", patchIdent(10, { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xF0, 0x0F, 0xFF, 0xF0 }) },
		{ "not Ogg", std::vector<unsigned char>(20000, 'x') },
		{ "empty", {} },
		{ "headers cut short", cut(readFixture("silent.ogv"), 200) },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		long before = peakResidentKB();
		EXPECT_THROW(Stream s(c.bytes), Exception);
		EXPECT_LT(peakResidentKB() - before, 64 * 1024) << "KB more resident at the peak";
	}
}

TEST(VideoStream, MessagesForWhatIsNotAVideo)
{
	try
	{
		Stream s(std::vector<unsigned char>(100, 'x'));
		FAIL();
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "Invalid stream");
	}
	try
	{
		Stream s(patchIdent(1, { 'x' })); // the only stream is not Theora
		FAIL();
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "Could not find header");
	}
}

TEST(VideoStream, SeekingWhilePlaying)
{
	Stream s("clip.ogv");
	s.stream->play();
	for (int i = 0; i < 12; i++)
		s.step(0.1);
	for (double target : { 0.3, 0.0, 0.75 })
	{
		SCOPED_TRACE(target);
		s.stream->seek(target);
		// Forward from the page before the target, a frame per pass.
		int f = -1;
		for (int i = 0; i < 20; i++)
		{
			int n = s.step(0.0);
			f = n >= 0 ? n : f;
		}
		EXPECT_EQ(f, (int) (target * 10));
		EXPECT_EQ(s.step(0.1), (int) (target * 10) + 1);
	}
}
