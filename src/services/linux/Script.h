#pragma once

// Scripted outcomes of the desktop stand-ins. For every operation of an
// outside service the developer lists in the configuration what the service
// answers, consumed in order (the last one repeats), each after an optional
// delay in milliseconds or frames, so that every path of a game's services
// code can be played on the desktop:
//
//   "ads": { "load": { "rewarded": ["no_fill", {"outcome": "fill", "delay_frames": 30}] } }
//
// An outcome is its name, or an object with "outcome" and any of
// "delay_ms", "delay_frames", "message" and fields of its own.

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace voze
{
namespace services
{
namespace desktop
{

struct Delay
{
	long milliseconds = 0;
	long frames = 0;
};

struct Outcome
{
	std::string name;
	Delay delay;
	nlohmann::json fields = nlohmann::json::object();

	// A text field of the outcome, or `fallback`.
	std::string text(const char *key, const std::string &fallback = std::string()) const;
	// A whole-number field of the outcome, or `fallback` (also when it is
	// not a whole number or does not fit a long).
	long whole(const char *key, long fallback) const;
	bool has(const char *key) const { return fields.contains(key); }
};

class Script
{
public:
	explicit Script(Outcome fallback = Outcome());
	Script(std::vector<Outcome> outcomes, Outcome fallback);

	// The next outcome; the last one of the list repeats, an empty list
	// always gives the fallback.
	Outcome next();

private:
	std::mutex mutex;
	std::vector<Outcome> outcomes;
	size_t position = 0;
	Outcome fallback;
};

// Reads the script at `path` (e.g. {"ads", "load", "rewarded"}) from the
// services configuration. Outcome names outside `allowed` and malformed
// entries are reported on standard error and skipped; a missing script gives
// `fallback` every time. A field of the wrong type (a "..._ms" or
// "..._frames" that is not a whole number from 0 to a day's milliseconds, a
// "message", "answer", "status" or "token" that is not text, a "code" that is
// not a whole number, "values" that is not an object) is reported and left
// out, so the outcome takes that field's default; a bad "delay_ms" or
// "delay_frames" skips the entry.
std::vector<Outcome> readOutcomes(const nlohmann::json &document, std::initializer_list<const char *> path,
                                  std::initializer_list<const char *> allowed, std::string &problems);
Script configuredScript(std::initializer_list<const char *> path, std::initializer_list<const char *> allowed,
                        const char *fallback);

// A value of the services configuration at `path`, or null.
const nlohmann::json &configValue(std::initializer_list<const char *> path);

// Settings of the services configuration read where they are used: the value
// at `path` of `document` when it has the right type (and, for a choice, is
// one of `choices`; for a whole number, lies from `min` to `max`), else
// `fallback`, with the problem added to `problems`. A missing value is no
// problem.
bool settingFlag(const nlohmann::json &document, std::initializer_list<const char *> path, bool fallback,
                 std::string &problems);
std::string settingText(const nlohmann::json &document, std::initializer_list<const char *> path,
                        const std::string &fallback, std::string &problems);
std::string settingChoice(const nlohmann::json &document, std::initializer_list<const char *> path,
                          std::initializer_list<const char *> choices, const char *fallback, std::string &problems);
long long settingWhole(const nlohmann::json &document, std::initializer_list<const char *> path, long long min,
                       long long max, long long fallback, std::string &problems);

// The same on this process's configuration; each problem is reported once
// on standard error, however often the setting is read.
bool configFlag(std::initializer_list<const char *> path, bool fallback);
std::string configText(std::initializer_list<const char *> path, const std::string &fallback);
std::string configChoice(std::initializer_list<const char *> path, std::initializer_list<const char *> choices,
                         const char *fallback);
long long configWhole(std::initializer_list<const char *> path, long long min, long long max, long long fallback);

// Reports problems of the configuration on standard error, each line once.
void reportConfigProblems(const std::string &problems);

// Runs the stand-ins' answers after their delay, one after the other, on one
// thread of its own (answers arrive off the game's thread, as a device's do).
class Scheduler
{
public:
	static Scheduler &shared();
	void after(Delay delay, std::function<void()> task);
	// Waits until every task due by now has run (tests, tools).
	void drain();

private:
	Scheduler();
	void run();

	struct Task
	{
		long long dueMs;   // steady clock
		long dueFrame;     // 0: none
		unsigned long long order;
		std::function<void()> fn;
	};

	std::mutex mutex;
	std::condition_variable wake;
	std::vector<Task> tasks;
	unsigned long long counter = 0;
	int running = 0;
};

// Interactive mode ("interactive": true in the configuration): outside
// services that would show the player something (an ad, a consent form, the
// tracking prompt, the Game Center sign-in) ask through a message box, or
// through the --messagebox answers in automated runs.
bool interactive();

// Shows a box and returns the 0-based button chosen. `escape` is the button
// that closing the box stands for (-1 for none).
int ask(const std::string &title, const std::string &message, const std::vector<std::string> &buttons, int escape);

// Writes one JSON value as a line to a file of the state directory, creating
// it with mode 0600 (analytics events, crash logs).
void appendJsonLine(const std::string &fileName, const nlohmann::json &value);

} // desktop
} // services
} // voze
