#include "services/ThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>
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
	// Keep the queue busy, a task every millisecond, until the periodic task
	// has run a few times (with a limit generous enough for a busy machine).
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (ticks.load() < 3 && std::chrono::steady_clock::now() < end)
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

// The families' queues live for the process and are never destroyed: work
// posted just before the process ends (a cloud save pushed in the frame that
// quits) still runs, because the queues are drained at exit.
TEST(ServicesQueueDeathTest, WorkPostedBeforeExitIsFinished)
{
	// Forked, not re-run: the child writes where this test looks.
	GTEST_FLAG_SET(death_test_style, "fast");
	char tmpl[] = "/tmp/voze-queue-exit-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	std::string marker = std::string(tmpl) + "/done";
	EXPECT_EXIT(
		{
			ThreadQueue *q = new ThreadQueue(); // like a family's queue: never deleted
			for (int i = 0; i < 20; i++)
				q->post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
			q->post([marker] {
				FILE *f = fopen(marker.c_str(), "w");
				if (f != nullptr)
					fclose(f);
			});
			exit(0);
		},
		::testing::ExitedWithCode(0), "");
	FILE *f = fopen(marker.c_str(), "r");
	EXPECT_NE(f, nullptr) << "the last task did not run before the process ended";
	if (f != nullptr)
		fclose(f);
	remove(marker.c_str());
	rmdir(tmpl);
}

TEST(ServicesQueue, DrainGivesUpAfterItsLimit)
{
	ThreadQueue q;
	std::promise<void> release;
	std::shared_future<void> gate = release.get_future().share();
	q.post([gate] { gate.wait(); });
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_FALSE(ThreadQueue::drainAll(std::chrono::milliseconds(200)));
	EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
	release.set_value();
	EXPECT_TRUE(ThreadQueue::drainAll(std::chrono::seconds(10)));
}
