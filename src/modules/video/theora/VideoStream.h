#pragma once

#include "common/Object.h"
#include "modules/filesystem/File.h"
#include "modules/thread/threads.h"
#include "modules/video/VideoStream.h"

#include <atomic>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

namespace voze
{
namespace video
{
namespace theora
{

// An Ogg Theora file decoded by the video worker. Other logical streams of
// the file (its sound) are skipped here; the audio module plays them.
class VideoStream : public voze::video::VideoStream
{
public:
	// The largest picture side and frame rate accepted; anything beyond is a
	// damaged or hostile header.
	static constexpr int MAX_SIZE = 16384;
	static constexpr double MAX_FPS = 1000.0;

	// Reads the headers; throws "Could not find header" or "Invalid stream".
	explicit VideoStream(filesystem::File *file);
	~VideoStream() override;

	const Frame *getFrontBuffer() const override { return front; }
	size_t getSize() const override;
	bool swapBuffers() override;
	int getWidth() const override { return front->yw; }
	int getHeight() const override { return front->yh; }
	const std::string &getFilename() const override { return file->getFilename(); }

	void setSync(FrameSync *sync) override;
	FrameSync *getSync() const override;

	// Playing: the clock runs and has not passed the end of the last
	// frame. Play after the end starts from the first frame again.
	void play() override;
	bool isPlaying() const override;
	// When the last frame stops showing, in seconds (infinity when unknown).
	double getEndTime() const { return endTime; }

	// Worker thread: advances the clock and decodes up to its position.
	void threadedFillBackBuffer(double dt, uint64_t pass);

private:
	void freeDecoding();
	bool readPage();
	bool readPacket(bool waitForEnd = false);
	void resetReading(uint64_t offset);
	void parseHeader();
	void seekDecoder(double target);
	double findEndTime();
	StrongRef<FrameSync> currentSync() const;
	// Decodes the next frame into the back buffer when the clock's position
	// has reached it (seeking back first when it went backwards); false when
	// there was nothing to decode. decodeMutex held.
	bool decodeFor(FrameSync *clock, double position);
	double granuleTime(ogg_int64_t granule) const;

	StrongRef<filesystem::File> file;
	StrongRef<FrameSync> frameSync;

	ogg_sync_state sync;
	ogg_stream_state stream;
	ogg_page page;
	ogg_packet packet;
	int serial = 0;
	bool streamInited = false;
	bool pagePending = false;
	bool sawPage = false;

	th_info info;
	th_dec_ctx *decoder = nullptr;
	bool headerParsed = false;
	// The packet in `packet` has not been given to the decoder yet.
	bool packetPending = false;

	Frame frames[2];
	Frame *front = &frames[0];
	Frame *back = &frames[1];
	int yx = 0, yy = 0, cx = 0, cy = 0;

	thread::MutexRef bufferMutex;
	// Held while decoding: by the worker, and by the main thread when it
	// catches up itself (fixed time steps).
	thread::MutexRef decodeMutex;
	bool frameReady = false;
	// Written by the worker, read by swapBuffers on the main thread.
	std::atomic<bool> eos{ false };

	// Read from the last page of the stream at construction; lowered when
	// decoding meets the end earlier (a damaged file).
	std::atomic<double> endTime{ 0.0 };

	double lastFrame = -1.0;
	double nextFrame = -1.0;
	int lagCounter = 0;
	// The index of the frame decoded last.
	int64_t frameIndex = -1;
};

} // theora
} // video
} // voze
