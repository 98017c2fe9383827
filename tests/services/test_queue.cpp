#include "services/ThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace voze::services;

TEST(ServicesQueue, RunsTasksInOrderOffTheCallersThread)
{
	std::vector<int> order;
	std::thread::id caller = std::this_thread::get_id(), worker;
	{
		ThreadQueue q;
		for (int i = 0; i < 100; i++)
			q.post([&, i] {
				order.push_back(i);
				worker = std::this_thread::get_id();
			});
		q.post([] { throw std::runtime_error("a failing task"); });
		q.post([&] { order.push_back(100); });
	} // the destructor runs what was posted
	ASSERT_EQ(order.size(), 101u);
	for (int i = 0; i <= 100; i++)
		EXPECT_EQ(order[i], i);
	EXPECT_NE(worker, caller);
}

TEST(ServicesQueue, PeriodicTaskRunsWhileTheQueueIsBusy)
{
	ThreadQueue q;
	std::atomic<int> ticks{0};
	q.setPeriodicTask(10, [&] { ticks++; });
	// Keep the queue busy for a while: a task every millisecond.
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
	while (std::chrono::steady_clock::now() < end)
	{
		q.post([] {});
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_GE(ticks.load(), 3);

	q.setPeriodicTask(0, nullptr);
	std::promise<void> done;
	q.post([&] { done.set_value(); });
	done.get_future().wait();
	int stopped = ticks.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(ticks.load(), stopped);
}
