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

void ThreadQueue::setIdleTask(int intervalMs, std::function<void()> idle)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		idleMs = intervalMs;
		idleTask = std::move(idle);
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
	std::unique_lock<std::mutex> lock(mutex);
	for (;;)
	{
		if (tasks.empty() && !stopping)
		{
			if (idleTask && idleMs > 0)
			{
				if (!wake.wait_for(lock, std::chrono::milliseconds(idleMs), [this] { return !tasks.empty() || stopping; }))
				{
					auto idle = idleTask;
					lock.unlock();
					runTask(idle);
					lock.lock();
					continue;
				}
			}
			else
				wake.wait(lock, [this] { return !tasks.empty() || stopping || (idleTask && idleMs > 0); });
		}
		if (tasks.empty())
		{
			if (stopping)
				return;
			continue;
		}
		auto task = std::move(tasks.front());
		tasks.pop_front();
		lock.unlock();
		runTask(task);
		lock.lock();
	}
}

} // services
} // voze
