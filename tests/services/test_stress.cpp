// Completions racing polls, meant for the ThreadSanitizer build
// (scripts/test --tsan -L services).

#include "services/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace voze::services;

// Four workers finish 2000 requests while this thread polls them all. A poll may see a request as
// pending or in its final state, but never finished before its result or message can be read.
TEST(ServicesStress, CompletionsRacePolls)
{
	const int REQUESTS = 2000;
	const int WORKERS = 4;
	RequestManager m;

	std::vector<RequestPtr> requests;
	for (int i = 0; i < REQUESTS; i++)
		requests.push_back(m.create(i % 3 == 0 ? REQUEST_HTTPS : REQUEST_CLOUD_WRITE));

	// Results a family stores before it completes the request.
	std::mutex storeMutex;
	std::unordered_map<int, int> stored;

	std::atomic<bool> go{false};
	std::vector<std::thread> workers;
	for (int w = 0; w < WORKERS; w++)
	{
		workers.emplace_back([&, w] {
			std::vector<RequestPtr> mine;
			// Worker 1 takes indexes 1, 5, 9 and so on. The shares do not overlap, so each request
			// is completed by one worker only.
			for (int i = w; i < REQUESTS; i += WORKERS)
				mine.push_back(requests[i]);
			// Seeding with the worker's number gives each a different order that repeats from run
			// to run.
			std::shuffle(mine.begin(), mine.end(), std::mt19937(w));
			while (!go.load())
				std::this_thread::yield();
			for (RequestPtr &r : mine)
			{
				if (r->getId() % 5 == 0)
					r->setError(ERROR_HTTPS, "code:-1004 url:https://127.0.0.1/");
				else
				{
					{
						std::lock_guard<std::mutex> lock(storeMutex);
						// Stored before decPending, because the poller looks for the result as
						// soon as it reads done.
						stored[r->getId()] = r->getId() * 7;
					}
					r->decPending();
				}
			}
		});
	}

	go.store(true);
	// Indexed by identifier, which starts at one, hence the extra slot.
	std::vector<int> last(REQUESTS + 1, STATUS_PENDING);
	int finished = 0;
	while (finished < REQUESTS)
	{
		// Each sweep counts afresh, so the loop ends only after one full pass finds every request
		// finished.
		finished = 0;
		for (const RequestPtr &r : requests)
		{
			int id = r->getId();
			int status = m.getStatus(id);
			bool failing = id % 5 == 0;
			if (status == STATUS_PENDING)
			{
				ASSERT_EQ(last[id], STATUS_PENDING) << "request " << id << " went back to pending";
				continue;
			}
			finished++;
			if (failing)
			{
				// Never read as done, and the message is there with the code.
				ASSERT_EQ(status, ERROR_HTTPS) << "request " << id;
				ASSERT_FALSE(r->getErrorMessage().empty());
			}
			else
			{
				ASSERT_EQ(status, STATUS_DONE) << "request " << id;
				std::lock_guard<std::mutex> lock(storeMutex);
				auto it = stored.find(id);
				ASSERT_NE(it, stored.end()) << "done before its result was stored: " << id;
				ASSERT_EQ(it->second, id * 7);
			}
			last[id] = status;
		}
	}
	for (auto &t : workers)
		t.join();

	// Deletes racing late completions.
	RequestPtr late = m.create(REQUEST_HTTPS);
	std::thread completer([late] { late->setError(ERROR_HTTPS, "late"); });
	// Either thread may get there first; in both orders the number must end up unknown.
	m.remove(late->getId());
	completer.join();
	EXPECT_EQ(m.getStatus(late->getId()), STATUS_UNKNOWN);
}
