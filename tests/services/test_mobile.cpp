// The pieces of the ads, consent, zfb_, Game Center and deep-link families
// that the fixture game cannot reach well: scripted-outcome parsing, the link
// socket, the Game Center store, the deep-link rules and the masked token.

#include "services/DeepLink.h"
#include "services/Firebase.h"
#include "services/linux/GameCenterStore.h"
#include "services/linux/LinkSocket.h"
#include "services/linux/Script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace voze::services;
using namespace voze::services::desktop;
using nlohmann::json;

namespace
{

std::string tempDir()
{
	const char *base = getenv("VOZE_TEST_TMP");
	std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/mobileXXXXXX";
	std::vector<char> buf(pattern.begin(), pattern.end());
	buf.push_back('\0');
	return mkdtemp(buf.data());
}

} // namespace

TEST(ServicesScript, ReadsOutcomes)
{
	// Three of the eight entries are usable: the plain name, the one with a 20 ms delay and the
	// one with a 3 frame delay. The other five have an unknown name, a negative or fractional
	// delay, no outcome, or the wrong type.
	json doc = json::parse(R"({"ads": {"load": [
		"fill",
		{"outcome": "no_fill", "delay_ms": 20, "message": "none"},
		{"outcome": "fill", "delay_frames": 3},
		"bogus",
		{"outcome": "fill", "delay_ms": -1},
		{"outcome": "fill", "delay_frames": 1.5},
		{"delay_ms": 5},
		7
	]}, "single": {"outcome": "error", "message": "m"}})");
	std::string problems;
	auto list = readOutcomes(doc, {"ads", "load"}, {"fill", "no_fill"}, problems);
	// Refused entries are dropped and the rest close up in their old order, so one bad entry does
	// not spoil the list.
	ASSERT_EQ(list.size(), 3u);
	EXPECT_EQ(list[0].name, "fill");
	EXPECT_EQ(list[0].delay.milliseconds, 0);
	EXPECT_EQ(list[1].name, "no_fill");
	EXPECT_EQ(list[1].delay.milliseconds, 20);
	EXPECT_EQ(list[1].text("message"), "none");
	EXPECT_EQ(list[2].delay.frames, 3);
	// Each refused entry is reported.
	EXPECT_NE(problems.find("unknown outcome \"bogus\""), std::string::npos) << problems;
	EXPECT_NE(problems.find("\"delay_ms\" must be a whole number"), std::string::npos) << problems;
	EXPECT_NE(problems.find("\"delay_frames\" must be a whole number"), std::string::npos) << problems;
	EXPECT_NE(problems.find("an outcome is a name or an object"), std::string::npos) << problems;

	// Cleared so that the last check sees only problems from the two calls below.
	problems.clear();
	// A single object in place of an array is read as a list of one.
	auto single = readOutcomes(doc, {"single"}, {"error"}, problems);
	ASSERT_EQ(single.size(), 1u);
	EXPECT_EQ(single[0].text("message"), "m");
	// A path the document does not have gives an empty list and is not reported as a problem.
	EXPECT_TRUE(readOutcomes(doc, {"missing", "path"}, {"x"}, problems).empty());
	EXPECT_TRUE(problems.empty()) << problems;
}

TEST(ServicesScript, WrongTypedFieldsAreReportedAndTakeTheirDefaults)
{
	// Each row: one outcome entry holding a field of the wrong type. The
	// entry stays (only a bad delay_ms/delay_frames skips it), the field is
	// left out so its reader gets the default, and the report names it.
	struct Case
	{
		const char *entry;
		const char *field;
		long defaultWhole; // what whole() then gives, for number fields
	};
	const Case cases[] = {
		{R"({"outcome": "x", "reward_delay_ms": "soon"})", "reward_delay_ms", 100},
		{R"({"outcome": "x", "reward_delay_ms": -5})", "reward_delay_ms", 100},
		{R"({"outcome": "x", "reward_delay_ms": 1.5})", "reward_delay_ms", 100},
		{R"({"outcome": "x", "activate_delay_ms": 1e300})", "activate_delay_ms", 0},
		{R"({"outcome": "x", "answer_delay_ms": 99999999999})", "answer_delay_ms", 0},
		{R"({"outcome": "x", "answer_delay_frames": [3]})", "answer_delay_frames", 0},
		{R"({"outcome": "x", "code": "2"})", "code", 0},
		{R"({"outcome": "x", "code": 4294967296})", "code", 0},
		{R"({"outcome": "x", "code": 18446744073709551615})", "code", 0},
		{R"({"outcome": "x", "message": 42})", "message", 0},
		{R"({"outcome": "x", "answer": true})", "answer", 0},
		{R"({"outcome": "x", "status": null})", "status", 0},
		{R"({"outcome": "x", "token": {"a": 1}})", "token", 0},
		{R"({"outcome": "x", "values": "title=Winter"})", "values", 0},
	};
	for (const Case &c : cases)
	{
		json doc = {{"s", json::parse(c.entry)}};
		std::string problems;
		auto list = readOutcomes(doc, {"s"}, {"x"}, problems);
		ASSERT_EQ(list.size(), 1u) << c.entry << ": " << problems;
		EXPECT_FALSE(list[0].has(c.field)) << c.entry;
		EXPECT_EQ(list[0].whole(c.field, c.defaultWhole), c.defaultWhole) << c.entry;
		EXPECT_EQ(list[0].text(c.field, "fallback"), "fallback") << c.entry;
		EXPECT_NE(problems.find(std::string("\"s\": \"") + c.field + "\" must be"), std::string::npos)
			<< c.entry << ": " << problems;
	}

	// Well-typed fields pass untouched, with nothing reported.
	json good = {{"s", json::parse(R"({"outcome": "x", "reward_delay_ms": 250, "code": -3, "message": "m",
		"values": {"k": 1}, "answer_delay_frames": 0})")}};
	std::string problems;
	auto list = readOutcomes(good, {"s"}, {"x"}, problems);
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(problems, "");
	EXPECT_EQ(list[0].whole("reward_delay_ms", 100), 250);
	EXPECT_EQ(list[0].whole("code", 0), -3);
	EXPECT_EQ(list[0].whole("answer_delay_frames", 7), 0);
	EXPECT_EQ(list[0].text("message"), "m");
	EXPECT_TRUE(list[0].has("values"));
}

TEST(ServicesScript, WrongTypedSettingsAreReportedAndTakeTheirDefaults)
{
	json doc = json::parse(R"({
		"interactive": "yes",
		"ads": {"ios_before_14": 1},
		"consent": {"region": "EU"},
		"game_center": {"player_id": 7, "signed_in": "true"},
		"store": {"available": false, "poll_interval_ms": "20", "currency": "EUR"},
		"cloud": {"poll_interval_ms": 5000000000}
	})");
	enum Kind
	{
		FLAG_FALSE, // a flag whose default is false
		FLAG_TRUE,
		TEXT,       // default "G:1" (player) or "USD" (currency)
		REGION,     // one of eea, not_eea; default eea
		WHOLE,      // 1 to 60000, default 100
	};
	struct Case
	{
		const char *section, *key; // key null: a top-level setting
		Kind kind;
		const char *expected;
		bool reported;
	};
	const Case cases[] = {
		{"interactive", nullptr, FLAG_FALSE, "false", true},
		{"ads", "ios_before_14", FLAG_FALSE, "false", true},
		{"game_center", "signed_in", FLAG_FALSE, "false", true},
		{"store", "available", FLAG_TRUE, "false", false},
		{"store", "can_make_payments", FLAG_TRUE, "true", false},
		{"consent", "region", REGION, "eea", true},
		{"game_center", "player_id", TEXT, "G:1", true},
		{"store", "currency", TEXT, "EUR", false},
		{"store", "poll_interval_ms", WHOLE, "100", true},
		{"cloud", "poll_interval_ms", WHOLE, "100", true},
	};
	for (const Case &c : cases)
	{
		std::string problems, value;
		auto path = [&](auto read) { return c.key ? read({c.section, c.key}) : read({c.section}); };
		switch (c.kind)
		{
		case FLAG_FALSE:
		case FLAG_TRUE:
			value = path([&](std::initializer_list<const char *> p) {
				return settingFlag(doc, p, c.kind == FLAG_TRUE, problems) ? "true" : "false";
			});
			break;
		case TEXT:
			value = path([&](std::initializer_list<const char *> p) { return settingText(doc, p, "G:1", problems); });
			break;
		case REGION:
			value = path([&](std::initializer_list<const char *> p) {
				return settingChoice(doc, p, {"eea", "not_eea"}, "eea", problems);
			});
			break;
		case WHOLE:
			value = path([&](std::initializer_list<const char *> p) {
				return std::to_string(settingWhole(doc, p, 1, 60000, 100, problems));
			});
			break;
		}
		std::string name = std::string(c.section) + (c.key ? std::string(".") + c.key : "");
		EXPECT_EQ(value, c.expected) << name;
		if (c.reported)
			EXPECT_NE(problems.find("\"" + name + "\" must be"), std::string::npos) << name << ": " << problems;
		else
			EXPECT_EQ(problems, "") << name;
	}
}

TEST(ServicesScript, LastOutcomeRepeats)
{
	Outcome a, b, fallback;
	a.name = "a";
	b.name = "b";
	fallback.name = "fallback";
	Script script({a, b}, fallback);
	EXPECT_EQ(script.next().name, "a");
	EXPECT_EQ(script.next().name, "b");
	// The list has run out, so its last entry is handed out again. The fallback is used only when
	// there is no list at all.
	EXPECT_EQ(script.next().name, "b");
	Script empty(fallback);
	EXPECT_EQ(empty.next().name, "fallback");
	EXPECT_EQ(empty.next().name, "fallback");
}

namespace
{

// Records the tasks run by the scheduler and waits for them.
struct Runs
{
	std::mutex m;
	std::condition_variable changed;
	std::vector<int> order;

	std::function<void()> note(int i)
	{
		return [this, i] {
			std::lock_guard<std::mutex> lock(m);
			order.push_back(i);
			changed.notify_all();
		};
	}

	// The order once `n` tasks ran (a generous limit, for a busy machine).
	std::vector<int> waitFor(size_t n)
	{
		std::unique_lock<std::mutex> lock(m);
		changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= n; });
		return order;
	}
};

Delay afterMs(long ms)
{
	Delay d;
	d.milliseconds = ms;
	return d;
}

} // namespace

TEST(ServicesScheduler, RunsInDueOrder)
{
	Runs runs;
	Scheduler::shared().after(afterMs(40), runs.note(3));
	Scheduler::shared().after(Delay(), runs.note(1));
	Scheduler::shared().after(Delay(), runs.note(2));
	EXPECT_EQ(runs.waitFor(3), (std::vector<int>{1, 2, 3}));
}

TEST(ServicesScheduler, HeldUpPastSeveralDelaysKeepsTheirOrder)
{
	// The scheduler's thread is busy until both answers are due: the one
	// given later with the shorter delay still comes first, and equal delays
	// keep the order they were given in.
	std::mutex gate;
	std::unique_lock<std::mutex> closed(gate);
	Runs runs;
	Scheduler::shared().after(Delay(), [&] { std::lock_guard<std::mutex> wait(gate); });
	Scheduler::shared().after(afterMs(30), runs.note(3));
	Scheduler::shared().after(afterMs(20), runs.note(1));
	Scheduler::shared().after(afterMs(20), runs.note(2));
	std::this_thread::sleep_for(std::chrono::milliseconds(60));
	closed.unlock();
	EXPECT_EQ(runs.waitFor(3), (std::vector<int>{1, 2, 3}));
}

TEST(ServicesLinkSocket, Decode)
{
	struct Case
	{
		const char *wire;
		bool ok;
		LinkMessage::Kind kind;
		const char *type;
		const char *url;
	};
	const Case cases[] = {
		{"activity NSUserActivityTypeBrowsingWeb https://a/b?c=1\n", true, LinkMessage::ACTIVITY,
		 "NSUserActivityTypeBrowsingWeb", "https://a/b?c=1"},
		{"activity T https://a/b c\n", true, LinkMessage::ACTIVITY, "T", "https://a/b c"},
		{"url myapp://x", true, LinkMessage::OPEN_URL, "", "myapp://x"},
		{"url \n", false, LinkMessage::OPEN_URL, "", ""},
		{"activity  https://a\n", false, LinkMessage::ACTIVITY, "", ""},
		{"activity T\n", false, LinkMessage::ACTIVITY, "", ""},
		{"url https://a/\rb\n", false, LinkMessage::OPEN_URL, "", ""},
		{"url https://a/\nurl https://b/\n", false, LinkMessage::OPEN_URL, "", ""},
		{"open https://a\n", false, LinkMessage::OPEN_URL, "", ""},
		{"", false, LinkMessage::OPEN_URL, "", ""},
	};
	for (const Case &c : cases)
	{
		LinkMessage m;
		ASSERT_EQ(LinkSocket::decode(c.wire, m), c.ok) << c.wire;
		// For a refused message only the return value is checked.
		if (!c.ok)
			continue;
		EXPECT_EQ(m.kind, c.kind) << c.wire;
		EXPECT_EQ(m.activityType, c.type) << c.wire;
		EXPECT_EQ(m.url, c.url) << c.wire;
		// Encoding the decoded message and decoding it again must give the same URL.
		LinkMessage again;
		ASSERT_TRUE(LinkSocket::decode(LinkSocket::encode(m), again));
		EXPECT_EQ(again.url, m.url);
	}
}

TEST(ServicesLinkSocket, DeliversAndAnswers)
{
	std::string dir = tempDir();
	std::string path = dir + "/links.sock";
	std::mutex m;
	std::vector<std::string> got;
	std::thread([path, &m, &got] {
		LinkSocket::serve(path, [&](const LinkMessage &msg) {
			std::lock_guard<std::mutex> lock(m);
			got.push_back(msg.url);
			return msg.url.find("yes") != std::string::npos;
		});
	}).detach();
	for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));

	EXPECT_TRUE(LinkSocket::send(path, LinkMessage{LinkMessage::ACTIVITY, ACTIVITY_BROWSING_WEB, "https://a/yes"}));
	EXPECT_FALSE(LinkSocket::send(path, LinkMessage{LinkMessage::OPEN_URL, "", "https://a/no"}));
	EXPECT_THROW(LinkSocket::send(path, LinkMessage{LinkMessage::OPEN_URL, "", "https://a/\nurl x"}), std::exception);
	// A second game of the same state directory does not take the socket.
	EXPECT_THROW(LinkSocket::serve(path, [](const LinkMessage &) { return true; }), std::exception);
	EXPECT_THROW(LinkSocket::send(dir + "/nobody.sock", LinkMessage{LinkMessage::OPEN_URL, "", "x://y"}), std::exception);
	{
		std::lock_guard<std::mutex> lock(m);
		EXPECT_EQ(got, (std::vector<std::string>{"https://a/yes", "https://a/no"}));
	}
	// Something that is not a socket is never replaced.
	std::ofstream(dir + "/file.sock") << "data";
	EXPECT_THROW(LinkSocket::serve(dir + "/file.sock", [](const LinkMessage &) { return true; }), std::exception);
}

TEST(ServicesGameCenterStore, PerPlayerProgressAndScores)
{
	std::string dir = tempDir();
	{
		// The store is closed at the end of this block and opened again below, so the checks read
		// what was written to the file.
		GameCenterStore s(dir + "/gc.sqlite");
		s.reportAchievement("p1", "a", 50, true);
		s.reportAchievement("p1", "a", 20, false); // progress never goes back
		s.reportAchievement("p2", "b", 100, false);
		s.reportScore("p1", "board", -5, 0);
		// The smallest 64-bit value shows that scores pass through storage without losing range.
		s.reportScore("p1", "board", INT64_MIN, 7);
	}
	GameCenterStore s(dir + "/gc.sqlite");
	auto p1 = s.achievements("p1");
	ASSERT_EQ(p1.size(), 1u);
	EXPECT_EQ(p1[0].percent, 50);
	// The lower report left the percentage at 50 but still replaced the banner flag.
	EXPECT_FALSE(p1[0].showsBanner);
	EXPECT_EQ(s.achievements("").size(), 2u);
	auto scores = s.scores("p1");
	// Scores are kept as separate entries in the order reported, not reduced to the best one.
	ASSERT_EQ(scores.size(), 2u);
	EXPECT_EQ(scores[0].value, -5);
	EXPECT_EQ(scores[1].value, INT64_MIN);
	EXPECT_EQ(scores[1].context, 7u);
	// Resetting one player must leave the achievements of the other in place.
	s.resetAchievements("p1");
	EXPECT_TRUE(s.achievements("p1").empty());
	EXPECT_EQ(s.achievements("p2").size(), 1u);
}

namespace
{

// Takes the place of the engine's own delegate. It declines every activity, so a true result from
// continueUserActivity must come from DeepLink itself, and it stores the last URL passed on to it.
class RecordingDelegate : public AppDelegate
{
public:
	bool continueUserActivity(const UserActivity &) override { return false; }
	bool openUrl(const std::string &url) override
	{
		opened = url;
		return true;
	}
	std::string opened;
};

UserActivity web(const std::string &url)
{
	return UserActivity{ACTIVITY_BROWSING_WEB, url};
}

} // namespace

TEST(ServicesDeepLink, TakesLinksAndPassesOtherCallsOn)
{
	// Set before the first call to platform() in this test, so that the services find the
	// temporary directory.
	setenv("VOZE_SERVICES_DIR", tempDir().c_str(), 1);
	RecordingDelegate engine;
	platform().application().setDelegate(&engine);
	DeepLink &d = DeepLink::shared();
	d.initialize();
	// If the second call took the current delegate, DeepLink itself, as the one to pass calls on
	// to, each forwarded call would come straight back to it.
	d.initialize(); // a second start keeps the first delegate to pass calls on to
	EXPECT_EQ(platform().application().delegate(), &d);

	EXPECT_TRUE(d.openUrl("myapp://settings"));
	EXPECT_EQ(engine.opened, "myapp://settings");

	// This is not a web browsing activity, so it goes to the engine, which declines it, and the
	// epoch stays at its starting value.
	EXPECT_FALSE(d.continueUserActivity(UserActivity{"NSUserActivityTypeHandoff", "https://a/x"}));
	EXPECT_EQ(d.getEpoch(), 0);

	// Links within one second: each one changes the epoch.
	EXPECT_TRUE(d.continueUserActivity(web("https://a/1")));
	int64_t first = d.getEpoch();
	EXPECT_TRUE(d.continueUserActivity(web("https://a/2")));
	EXPECT_TRUE(d.continueUserActivity(web("https://a/3")));
	// Two more links raise the epoch by exactly two even though the clock may not have moved on,
	// so a caller can tell them apart.
	EXPECT_EQ(d.getEpoch(), first + 2);
	EXPECT_NEAR(d.getTime(), (double) time(nullptr), 5.0);
	EXPECT_EQ(d.getLink(), "https://a/3");

	struct Case
	{
		const char *filter;
		const char *url;
		bool taken;
		const char *link;
	};
	const Case cases[] = {
		{"/level/", "https://a/shop", false, "https://a/3"},
		{"/level/", "https://a/LEVEL/1", false, "https://a/3"},
		{"/level/", "https://a/level/1", true, "https://a/level/1"},
		{"/level/", "file:///games/level/x%20y", true, "/games/level/x y"},
		{"", "https://b/", true, "https://b/"},
	};
	for (const Case &c : cases)
	{
		d.setFilter(c.filter);
		EXPECT_EQ(d.continueUserActivity(web(c.url)), c.taken) << c.url;
		EXPECT_EQ(d.getLink(), c.link) << c.url;
	}
}

TEST(ServicesFirebase, DebugIntervalAndMaskedToken)
{
	struct Case
	{
		const char *value;
		bool debug;
	};
	// Of these values only "false" and "0" turn debug fetching off. Other text such as "yes"
	// leaves it on.
	const Case cases[] = {{"true", true}, {"1", true}, {"", true}, {"yes", true}, {"false", false}, {"0", false}};
	for (const Case &c : cases)
		EXPECT_EQ(Firebase::debugFetchSelected(c.value), c.debug) << c.value;
	std::string masked = maskSecret("fcm:APA91bSECRET");
	EXPECT_EQ(masked.find("SECRET"), std::string::npos);
	// The token has 16 characters, and the masked text gives that length in place of the secret
	// part.
	EXPECT_NE(masked.find("16"), std::string::npos);
}
