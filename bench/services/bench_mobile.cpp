// Analytics events and deep-link delivery, each beside the bare library
// doing the same work.
//
//   AnalyticsEvent     1,000 zfb_a_log_analytics_event calls as the game makes
//                      them, then the family's queue drained: the whole work
//                      (enqueue on the calling thread, the JSON line built and
//                      written to analytics.jsonl on the queue's thread).
//   BareEventWrite     the same 1,000 JSON lines built with nlohmann::json and
//                      written with write(2), one a call, on one thread.
//   DeepLinkDelivery   a link sent by another thread through the link socket
//                      (voze-services' code: connect, one line, wait for the
//                      reply) until the game's zdeeplink_get_deep_link_epoch
//                      shows it; the game's side decodes the line, logs its
//                      line (to standard error) and answers.
//   BareLinkDelivery   the same protocol by hand: a sender thread connects to
//                      a Unix socket, writes the same line and reads the
//                      reply; a listening thread reads the line, splits it,
//                      writes the same log line to standard error, publishes
//                      the link under a lock with a new epoch and answers;
//                      the main thread polls the epoch under that lock.
// Both deep-link sides pause the clock for joining the sender, and both write
// their log lines to /dev/null while they run, so a terminal does not set
// the pace.

#include "services/DeepLink.h"
#include "services/Firebase.h"
#include "services/linux/LinkSocket.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

extern "C" {
bool zfb_a_init_service(void);
void zfb_a_log_analytics_event(const char *name, const char *parameterName, const char *parameterValue);
bool zdeeplink_initialize(void);
int zdeeplink_get_deep_link_epoch(void);
}

using namespace voze::services;

static std::string stateDir;

const int EVENTS_PER_ITERATION = 1000;

static void BM_AnalyticsEvent(benchmark::State &state)
{
	zfb_a_init_service();
	Firebase::shared().drain();
	for (auto _ : state)
	{
		for (int i = 0; i < EVENTS_PER_ITERATION; i++)
			zfb_a_log_analytics_event("level_start", "level", "3");
		// The lines are on the disk before the clock stops.
		Firebase::shared().drain();
	}
	state.SetItemsProcessed(state.iterations() * EVENTS_PER_ITERATION);
}
BENCHMARK(BM_AnalyticsEvent)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_BareEventWrite(benchmark::State &state)
{
	std::string path = stateDir + "/bare.jsonl";
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	for (auto _ : state)
	{
		for (int i = 0; i < EVENTS_PER_ITERATION; i++)
		{
			struct timeval tv;
			gettimeofday(&tv, nullptr);
			nlohmann::json params = {{"level", "3"}};
			nlohmann::json line = {{"time", tv.tv_sec + tv.tv_usec / 1e6}, {"event", "level_start"}, {"params", params}};
			std::string text = line.dump() + "\n";
			benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
		}
	}
	state.SetItemsProcessed(state.iterations() * EVENTS_PER_ITERATION);
	close(fd);
}
BENCHMARK(BM_BareEventWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Standard error goes to /dev/null while a deep-link case runs (both sides
// log a line per link there).
class QuietStderr
{
public:
	QuietStderr()
	{
		fflush(stderr);
		saved = dup(2);
		int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		dup2(null, 2);
		close(null);
	}
	~QuietStderr()
	{
		fflush(stderr);
		dup2(saved, 2);
		close(saved);
	}

private:
	int saved;
};

static void BM_DeepLinkDelivery(benchmark::State &state)
{
	QuietStderr quiet;
	zdeeplink_initialize();
	std::string path = stateDir + "/" + desktop::LinkSocket::fileName();
	while (access(path.c_str(), F_OK) != 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	int n = 0;
	for (auto _ : state)
	{
		int before = zdeeplink_get_deep_link_epoch();
		std::string url = "https://example.com/" + std::to_string(n++);
		std::thread sender([&] {
			desktop::LinkSocket::send(path, desktop::LinkMessage{desktop::LinkMessage::ACTIVITY, ACTIVITY_BROWSING_WEB, url});
		});
		// Polled as often as the machine lets a game poll, without spinning
		// the listener off a loaded core.
		while (zdeeplink_get_deep_link_epoch() == before)
			std::this_thread::yield();
		state.PauseTiming();
		sender.join();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DeepLinkDelivery)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_BareLinkDelivery(benchmark::State &state)
{
	QuietStderr quiet;
	std::string path = stateDir + "/bare.sock";
	sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
	// Each run of the case listens afresh.
	unlink(path.c_str());
	int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (bind(server, (sockaddr *) &addr, sizeof(addr)) != 0 || listen(server, 8) != 0)
	{
		close(server);
		state.SkipWithError("cannot listen on the bare socket");
		return;
	}

	std::mutex linkMutex;
	std::string lastLink;
	int64_t epoch = 0;
	auto readEpoch = [&] {
		std::lock_guard<std::mutex> lock(linkMutex);
		return epoch;
	};
	std::thread listener([&] {
		for (;;)
		{
			int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
			if (c < 0)
				return;
			std::string line;
			char buf[4096];
			ssize_t got;
			while (line.find('\n') == std::string::npos && (got = read(c, buf, sizeof(buf))) > 0)
				line.append(buf, (size_t) got);
			// "activity TYPE URL\n"
			size_t typeEnd = line.find(' ', 9);
			std::string type = line.substr(9, typeEnd - 9);
			std::string url = line.substr(typeEnd + 1, line.size() - typeEnd - 2);
			struct timeval tv;
			gettimeofday(&tv, nullptr);
			char prefix[64];
			snprintf(prefix, sizeof(prefix), "(%f) ", tv.tv_sec + tv.tv_usec / 1e6 - 978307200.0);
			std::string log = std::string(prefix) + "-[ZDeepLink application:continueUserActivity:restorationHandler:] - ZDeepLink : activity type:" +
			                  type + " url:" + url + "\n";
			fwrite(log.data(), 1, log.size(), stderr);
			fflush(stderr);
			{
				std::lock_guard<std::mutex> lock(linkMutex);
				lastLink = url;
				epoch = std::max((int64_t) tv.tv_sec, epoch + 1);
			}
			benchmark::DoNotOptimize(write(c, "taken\n", 6));
			close(c);
		}
	});
	int n = 0;
	for (auto _ : state)
	{
		int64_t before = readEpoch();
		std::string line = "activity NSUserActivityTypeBrowsingWeb https://example.com/" + std::to_string(n++) + "\n";
		std::thread sender([&] {
			int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			connect(fd, (sockaddr *) &addr, sizeof(addr));
			benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
			char buf[16];
			benchmark::DoNotOptimize(read(fd, buf, sizeof(buf)));
			close(fd);
		});
		while (readEpoch() == before)
			std::this_thread::yield();
		state.PauseTiming();
		sender.join();
		state.ResumeTiming();
	}
	shutdown(server, SHUT_RDWR);
	close(server);
	listener.join();
}
BENCHMARK(BM_BareLinkDelivery)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
	char pattern[] = "/tmp/voze-bench-mobile-XXXXXX";
	stateDir = mkdtemp(pattern);
	setenv("VOZE_SERVICES_DIR", stateDir.c_str(), 1);
	unsetenv("VOZE_SERVICES_CONFIG");
	voze::bench::MedianReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);
	// Wall time: the waiting is part of the work on both sides.
	reporter.cost("analytics event, enqueue to line on disk, vs bare build and write", "BM_AnalyticsEvent/real_time",
	              "BM_BareEventWrite/real_time", "at most 1.5x (one queue hop per event)", true);
	reporter.cost("deep link, sent to readable by the game, vs bare same protocol", "BM_DeepLinkDelivery/real_time",
	              "BM_BareLinkDelivery/real_time", "at most 1.5x", true);
	std::string cmd = "rm -rf '" + stateDir + "'";
	if (system(cmd.c_str()) != 0)
		return 1;
	// Service threads keep running; leave without static teardown.
	fflush(stdout);
	_exit(0);
}
