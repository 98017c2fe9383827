#pragma once

#include "modules/thread/threads.h"
#include "modules/video/Video.h"
#include "modules/video/theora/VideoStream.h"

#include <mutex>
#include <vector>

namespace voze
{
namespace video
{
namespace theora
{

// The thread ("VideoWorker") that decodes every open stream, about every
// 2 ms, and drops a stream once nothing else holds it.
class Worker : public thread::Threadable
{
public:
	Worker();
	~Worker() override;

	void threadFunction() override;
	void addStream(VideoStream *stream);
	// Ends the thread and waits for it.
	void stop();

private:
	std::vector<StrongRef<VideoStream>> streams;
	thread::MutexRef mutex;
	thread::ConditionalRef cond;
	bool stopping = false;
};

class Video : public voze::video::Video
{
public:
	Video();
	~Video() override;

	const char *getName() const override { return "voze.video.theora"; }
	voze::video::VideoStream *newVideoStream(filesystem::File *file) override;

private:
	Worker *worker;
	std::once_flag workerStarted;
};

} // theora
} // video
} // voze
