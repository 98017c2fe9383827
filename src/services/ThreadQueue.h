#pragma once

// A serial task queue on its own thread (the desktop form of a serial
// dispatch queue).

#include "services/Platform.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace voze
{
namespace services
{

class ThreadQueue : public TaskQueue
{
public:
	ThreadQueue();
	// Runs the tasks already posted, then stops the thread.
	~ThreadQueue() override;

	void post(std::function<void()> task) override;
	void setPeriodicTask(int intervalMs, std::function<void()> task) override;

	// Waits until every task posted so far to every live queue has run, for
	// at most `limit` in all; says so on standard error when it takes long.
	// Runs by itself when the process ends (the families' queues live for
	// the process and are never destroyed), so work the game asked for just
	// before quitting, such as a cloud save, is not cut off. Returns whether
	// everything finished.
	static bool drainAll(std::chrono::milliseconds limit);

private:
	void run();

	std::mutex mutex;
	std::condition_variable wake;
	std::deque<std::function<void()>> tasks;
	std::function<void()> periodicTask;
	int periodMs = 0;
	bool changed = false;
	bool stopping = false;
	std::thread worker;
};

} // services
} // voze
