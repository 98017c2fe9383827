// Analytics events and deep-link delivery, each beside the bare library
// doing the same work.
//
//   AnalyticsEvent     zfb_a_log_analytics_event as the game calls it: the
//                      time on the calling thread (the JSON line is built and
//                      written on the family's queue).
//   BareEventWrite     the same JSON line built with nlohmann::json and
//                      written with write(2) on the calling thread.
//   DeepLinkDelivery   a link sent through the link socket by another
//                      thread (voze-services' code) until the game's
//                      zdeeplink_get_deep_link_epoch shows it.
//   BareSocketRoundTrip  connect, send one line, read one reply line over a
//                      Unix socket to a thread that answers at once.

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

static void BM_AnalyticsEvent(benchmark::State &state)
{
	zfb_a_init_service();
	for (auto _ : state)
		zfb_a_log_analytics_event("level_start", "level", "3");
	// Not timed (the loop is over): the queue's writes, so runs do not pile up.
	Firebase::shared().drain();
}
BENCHMARK(BM_AnalyticsEvent)->Iterations(100000);

static void BM_BareEventWrite(benchmark::State &state)
{
	std::string path = stateDir + "/bare.jsonl";
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	for (auto _ : state)
	{
		struct timeval tv;
		gettimeofday(&tv, nullptr);
		nlohmann::json params = {{"level", "3"}};
		nlohmann::json line = {{"time", tv.tv_sec + tv.tv_usec / 1e6}, {"event", "level_start"}, {"params", params}};
		std::string text = line.dump() + "\n";
		benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
	}
	close(fd);
}
BENCHMARK(BM_BareEventWrite)->Iterations(100000);

static void BM_DeepLinkDelivery(benchmark::State &state)
{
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

static void BM_BareSocketRoundTrip(benchmark::State &state)
{
	std::string path = stateDir + "/bare.sock";
	sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
	int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	bind(server, (sockaddr *) &addr, sizeof(addr));
	listen(server, 8);
	std::thread answer([server] {
		for (;;)
		{
			int c = accept(server, nullptr, nullptr);
			if (c < 0)
				return;
			char buf[512];
			ssize_t got = read(c, buf, sizeof(buf));
			if (got > 0)
				benchmark::DoNotOptimize(write(c, "taken\n", 6));
			close(c);
		}
	});
	std::thread([&] {}).join(); // the same thread start as the delivery case
	for (auto _ : state)
	{
		std::thread sender([&] {
			int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			connect(fd, (sockaddr *) &addr, sizeof(addr));
			std::string line = "activity NSUserActivityTypeBrowsingWeb https://example.com/x\n";
			benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
			char buf[16];
			benchmark::DoNotOptimize(read(fd, buf, sizeof(buf)));
			close(fd);
		});
		sender.join();
	}
	shutdown(server, SHUT_RDWR);
	close(server);
	answer.join();
}
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
	char pattern[] = "/tmp/voze-bench-mobile-XXXXXX";
	stateDir = mkdtemp(pattern);
	setenv("VOZE_SERVICES_DIR", stateDir.c_str(), 1);
	unsetenv("VOZE_SERVICES_CONFIG");
	voze::bench::MedianReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);
	// Wall time: the waiting is part of the work on both sides.
	reporter.cost("analytics event on the calling thread vs bare synchronous write",
	              "BM_AnalyticsEvent/iterations:100000", "BM_BareEventWrite/iterations:100000",
	              "below 1x (the frame never waits for the disk)", true);
	reporter.cost("deep link delivery to the game's read vs bare socket round trip", "BM_DeepLinkDelivery/real_time",
	              "BM_BareSocketRoundTrip/real_time",
	              "none (readable within one 60 Hz frame, 16.7 ms; shows the protocol's share)", true);
	std::string cmd = "rm -rf '" + stateDir + "'";
	if (system(cmd.c_str()) != 0)
		return 1;
	// Service threads keep running; leave without static teardown.
	fflush(stdout);
	_exit(0);
}
