#include "modules/video/theora/Video.h"

#include "common/Exception.h"
#include "modules/timer/Timer.h"

#include <SDL_timer.h>

namespace voze
{
namespace video
{
namespace theora
{

Video::Video()
	: worker(new Worker())
{
	// The worker thread starts with the first stream (see newVideoStream):
	// most games open no video, and stopping a worker that never started
	// waits for nothing.
}

Video::~Video()
{
	worker->stop();
	worker->release();
}

voze::video::VideoStream *Video::newVideoStream(filesystem::File *file)
{
	if (!file->isOpen() && !file->open(filesystem::File::MODE_READ))
		throw Exception("File is not open and cannot be opened");

	VideoStream *stream = new VideoStream(file);
	std::call_once(workerStarted, [this]() { worker->start(); });
	worker->addStream(stream);
	return stream;
}

Worker::Worker()
{
	threadName = "VideoWorker";
}

Worker::~Worker()
{
	stop();
}

void Worker::addStream(VideoStream *stream)
{
	thread::Lock l(mutex);
	streams.push_back(stream);
	cond->signal();
}

void Worker::stop()
{
	{
		thread::Lock l(mutex);
		stopping = true;
		cond->signal();
	}
	// Waits outside the lock, because the thread needs the mutex to see the flag.
	wait();
}

void Worker::threadFunction()
{
	double last = timer::Timer::getTime();
	uint64_t pass = 0;

	for (;;)
	{
		SDL_Delay(2);

		thread::Lock l(mutex);

		while (!stopping && streams.empty())
		{
			cond->wait(mutex);
			// Without this, 10 s spent waiting for a stream would count as part of its first time
			// step.
			last = timer::Timer::getTime();
		}

		if (stopping)
			return;

		double now = timer::Timer::getTime();
		// Passes are numbered from 1 so a clock shared by several streams
		// advances once per pass (0 would mean "always").
		pass++;
		for (auto it = streams.begin(); it != streams.end(); ++it)
		{
			// A count of 1 means only this list still holds the stream.
			if ((*it)->getReferenceCount() == 1)
			{
				streams.erase(it);
				break;
			}
			try
			{
				(*it)->threadedFillBackBuffer(now - last, pass);
			}
			catch (const std::exception &)
			{
				// A damaged stream just stops showing new frames.
			}
		}
		last = now;
	}
}

} // theora
} // video
} // voze
