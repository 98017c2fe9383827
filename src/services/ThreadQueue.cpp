#include "services/ThreadQueue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace voze
{
namespace services
{

namespace
{

// Every live queue, for the drain at process end. Never destroyed: the drain
// runs while static objects are being torn down.
std::mutex &registryMutex()
{
	static std::mutex *m = new std::mutex();
	return *m;
}

std::vector<ThreadQueue *> &registry()
{
	static std::vector<ThreadQueue *> *queues = new std::vector<ThreadQueue *>();
	return *queues;
}

void drainAtExit()
{
	ThreadQueue::drainAll(std::chrono::seconds(10));
}

} // anonymous namespace

ThreadQueue::ThreadQueue()
	: worker([this] { run(); })
{
	std::lock_guard<std::mutex> lock(registryMutex());
	// Also when the program ends with quick_exit (worker threads still running).
	static bool registered = [] {
		atexit(drainAtExit);
		at_quick_exit(drainAtExit);
		return true;
	}();
	(void) registered;
	registry().push_back(this);
}

bool ThreadQueue::drainAll(std::chrono::milliseconds limit)
{
	using Clock = std::chrono::steady_clock;
	struct Marker
	{
		std::mutex mutex;
		std::condition_variable done;
		bool reached = false;
	};

	std::lock_guard<std::mutex> lock(registryMutex());
	Clock::time_point start = Clock::now(), deadline = start + limit;
	bool told = false;
	for (ThreadQueue *q : registry())
	{
		// A task that ends the process waits for nothing on its own queue.
		if (q->worker.get_id() == std::this_thread::get_id())
			continue;
		// Shared with the task: after a timeout it may run after we left.
		auto marker = std::make_shared<Marker>();
		q->post([marker] {
			std::lock_guard<std::mutex> l(marker->mutex);
			marker->reached = true;
			marker->done.notify_all();
		});
		std::unique_lock<std::mutex> l(marker->mutex);
		while (!marker->reached)
		{
			Clock::time_point notice = start + std::chrono::seconds(1);
			if (!told && Clock::now() < notice && notice < deadline)
			{
				marker->done.wait_until(l, notice);
				continue;
			}
			if (!told)
			{
				fprintf(stderr, "voze: finishing the services' pending work (saves, requests) before quitting...\n");
				told = true;
			}
			if (marker->done.wait_until(l, deadline) == std::cv_status::timeout && !marker->reached)
			{
				fprintf(stderr, "voze: the services' pending work did not finish within %lld ms; quitting without it\n",
				        (long long) limit.count());
				return false;
			}
		}
	}
	return true;
}

ThreadQueue::~ThreadQueue()
{
	{
		std::lock_guard<std::mutex> lock(registryMutex());
		std::vector<ThreadQueue *> &queues = registry();
		for (size_t i = 0; i < queues.size(); i++)
			if (queues[i] == this)
			{
				queues.erase(queues.begin() + (long) i);
				break;
			}
	}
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
