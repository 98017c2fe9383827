// Request framework cost and cloud push latency, each beside the bare
// library doing the same work.
//
//   RequestCycle    what a game's request costs the framework: create a
//                   request record (shared, found by identifier), read its
//                   status once, delete it.
//   BareMapCycle    the same with the standard library: a record of the
//                   same fields (identifier, type, extra text, atomic pending
//                   count and error code, a lock and the error text) made
//                   with make_shared into an unordered_map under one mutex,
//                   returned to the caller as the framework returns it,
//                   found by identifier for the status, erased.
//   PushLatency     a cloud push from create to status 0 (queue thread,
//                   SQLite commit).
//   BareSqliteCommit  the same durable commit on the calling thread.

#include "services/Request.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern "C" {
bool zcloud_initialize(void);
int zcloud_create_request_push_slot(const char *key, int n, const char *text, bool flag);
int zcloud_get_request_status(int id);
void zcloud_delete_request(int id);
}

using namespace voze::services;

static std::string stateDir;

// Create, poll once, delete: what a game does per request.
static void BM_RequestCycle(benchmark::State &state)
{
	RequestManager &m = RequestManager::shared();
	for (auto _ : state)
	{
		int id = m.create(REQUEST_HTTPS)->getId();
		benchmark::DoNotOptimize(m.getStatus(id));
		m.remove(id);
	}
}
BENCHMARK(BM_RequestCycle);

struct BareRecord
{
	BareRecord(int id, int type, std::string extra) : id(id), type(type), extra(std::move(extra)) {}
	const int id;
	const int type;
	const std::string extra;
	std::atomic<int> pending{1};
	std::atomic<int> errorCode{0};
	std::mutex messageMutex;
	std::string errorMessage;
};

static void BM_BareMapCycle(benchmark::State &state)
{
	std::mutex mutex;
	std::unordered_map<int, std::shared_ptr<BareRecord>> map;
	int counter = 0;
	auto create = [&](int type) {
		std::lock_guard<std::mutex> lock(mutex);
		int id = ++counter;
		auto record = std::make_shared<BareRecord>(id, type, std::string());
		map.emplace(id, record);
		return record;
	};
	auto status = [&](int id) {
		std::lock_guard<std::mutex> lock(mutex);
		auto it = map.find(id);
		if (it == map.end())
			return -1;
		if (it->second->pending.load(std::memory_order_acquire) > 0)
			return 1;
		return it->second->errorCode.load(std::memory_order_acquire);
	};
	for (auto _ : state)
	{
		int id = create(REQUEST_HTTPS)->id;
		benchmark::DoNotOptimize(status(id));
		std::shared_ptr<BareRecord> dropped; // released outside the lock
		std::lock_guard<std::mutex> lock(mutex);
		auto it = map.find(id);
		if (it != map.end())
		{
			dropped = std::move(it->second);
			map.erase(it);
		}
	}
}
BENCHMARK(BM_BareMapCycle);

// A push from create to status 0. Polled every 10 microseconds: often enough
// to see the end at once, rarely enough not to starve the queue's thread.
static void BM_PushLatency(benchmark::State &state)
{
	if (!zcloud_initialize())
	{
		state.SkipWithError("the cloud store did not start");
		return;
	}
	std::string text(256, 'x');
	for (auto _ : state)
	{
		int id = zcloud_create_request_push_slot("slot_0", 0, text.c_str(), false);
		while (zcloud_get_request_status(id) == STATUS_PENDING)
			std::this_thread::sleep_for(std::chrono::microseconds(10));
		if (zcloud_get_request_status(id) != STATUS_DONE)
			state.SkipWithError("push failed");
		zcloud_delete_request(id);
	}
}
BENCHMARK(BM_PushLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The bare durable commit: one INSERT OR REPLACE, WAL, full synchronous.
static void BM_BareSqliteCommit(benchmark::State &state)
{
	sqlite3 *db = nullptr;
	std::string path = stateDir + "/bare.sqlite";
	sqlite3_open(path.c_str(), &db);
	sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
	                 "CREATE TABLE IF NOT EXISTS t(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID", nullptr, nullptr, nullptr);
	sqlite3_stmt *stmt = nullptr;
	sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t(key, value) VALUES ('slot_0', ?1)", -1, &stmt, nullptr);
	std::string text(256, 'x');
	for (auto _ : state)
	{
		sqlite3_bind_text(stmt, 1, text.data(), (int) text.size(), SQLITE_STATIC);
		if (sqlite3_step(stmt) != SQLITE_DONE)
			state.SkipWithError(sqlite3_errmsg(db));
		sqlite3_reset(stmt);
	}
	sqlite3_finalize(stmt);
	sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteCommit)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
	char pattern[] = "/tmp/voze-bench-services-XXXXXX";
	stateDir = mkdtemp(pattern);
	setenv("VOZE_SERVICES_DIR", stateDir.c_str(), 1);
	unsetenv("VOZE_SERVICES_CONFIG");
	voze::bench::MedianReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);
	reporter.cost("request create, poll and delete vs bare locked hash map", "BM_RequestCycle", "BM_BareMapCycle",
	              "at most 2x");
	// Wall time: the push waits for the queue thread and the disk.
	reporter.cost("cloud push to status 0 vs bare SQLite commit", "BM_PushLatency/real_time",
	              "BM_BareSqliteCommit/real_time", "at most 1.5x", true);
	std::string cmd = "rm -rf '" + stateDir + "'";
	if (system(cmd.c_str()) != 0)
		return 1;
	// The cloud queue thread keeps running; leave without static teardown.
	fflush(stdout);
	_exit(0);
}
