#include "services/ThreadQueue.h"

#include <chrono>

namespace voze
{
namespace services
{

ThreadQueue::ThreadQueue()
	: worker([this] { run(); })
{
}

ThreadQueue::~ThreadQueue()
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		stopping = true;
	}
	wake.notify_all();
	if (worker.joinable())
		worker.join();
}

void ThreadQueue::post(std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		tasks.push_back(std::move(task));
	}
	wake.notify_one();
}

void ThreadQueue::setPeriodicTask(int intervalMs, std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		periodMs = intervalMs;
		periodicTask = std::move(task);
		changed = true;
	}
	wake.notify_one();
}

// A task that throws must not take the queue (and the process) down with it.
static void runTask(const std::function<void()> &task)
{
	guarded("ThreadQueue", 0, [&] {
		task();
		return 0;
	});
}

void ThreadQueue::run()
{
	using Clock = std::chrono::steady_clock;
	std::unique_lock<std::mutex> lock(mutex);
	Clock::time_point next = Clock::now();
	for (;;)
	{
		bool periodic = periodicTask && periodMs > 0;
		if (changed)
		{
			changed = false;
			next = Clock::now() + std::chrono::milliseconds(periodMs);
		}
		// The periodic task also runs between the tasks of a busy queue, so a
		// game that posts all the time still hears of changes.
		if (periodic && Clock::now() >= next)
		{
			auto task = periodicTask;
			lock.unlock();
			runTask(task);
			lock.lock();
			next = Clock::now() + std::chrono::milliseconds(periodMs);
			continue;
		}
		if (!tasks.empty())
		{
			auto task = std::move(tasks.front());
			tasks.pop_front();
			lock.unlock();
			runTask(task);
			lock.lock();
			continue;
		}
		if (stopping)
			return;
		auto ready = [this] { return !tasks.empty() || stopping || changed; };
		if (periodic)
			wake.wait_until(lock, next, ready);
		else
			wake.wait(lock, ready);
	}
}

} // services
} // voze
