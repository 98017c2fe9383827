// The Ogg Theora reader on arbitrary bytes: opening must succeed or raise an
// Exception, and a stream that opens must decode, seek and reach its end
// without crashing, reading out of bounds or spinning.

#include "common/Exception.h"
#include "modules/video/theora/VideoStream.h"
#include "../tests/video/MemoryFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;
	MemoryFile *file = new MemoryFile(std::vector<unsigned char>(data, data + size), "fuzz.ogv");
	video::theora::VideoStream *stream = nullptr;
	try
	{
		stream = new video::theora::VideoStream(file);
	}
	catch (const Exception &)
	{
		file->release();
		return 0;
	}
	file->release();

	// A few seconds of playback in large steps, a seek back and forth.
	stream->play();
	uint64_t pass = 0;
	for (int i = 0; i < 40; i++)
	{
		if (i == 20)
			stream->seek(size > 0 ? data[0] / 25.0 : 0.0);
		if (i == 30)
			stream->seek(0);
		try
		{
			stream->threadedFillBackBuffer(0.25, ++pass);
		}
		catch (const Exception &)
		{
		}
		stream->swapBuffers();
	}
	stream->release();
	return 0;
}
