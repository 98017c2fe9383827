#include "services/linux/Script.h"

#include "common/Exception.h"
#include "common/lines.h"
#include "services/Platform.h"
#include "services/linux/Config.h"
#include "host/automation.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{

using nlohmann::json;

std::string Outcome::text(const char *key, const std::string &fallback) const
{
	auto it = fields.find(key);
	// A missing field and one of another type both give the fallback.
	if (it == fields.end() || !it->is_string())
		return fallback;
	return it->get<std::string>();
}

long Outcome::whole(const char *key, long fallback) const
{
	auto it = fields.find(key);
	if (it == fields.end() || !it->is_number_integer())
		return fallback;
	if (it->is_number_unsigned())
	{
		unsigned long long u = it->get<unsigned long long>();
		return u <= (unsigned long long) LONG_MAX ? (long) u : fallback;
	}
	return (long) it->get<long long>();
}

Script::Script(Outcome fallback)
	: fallback(std::move(fallback))
{
}

Script::Script(std::vector<Outcome> outcomes, Outcome fallback)
	: outcomes(std::move(outcomes))
	, fallback(std::move(fallback))
{
}

// Goes through the list once and then repeats its last entry: "a", "b" gives a, b, b and so on.
// The fallback is used only when the list is empty.
Outcome Script::next()
{
	std::lock_guard<std::mutex> lock(mutex);
	if (outcomes.empty())
		return fallback;
	Outcome o = outcomes[std::min(position, outcomes.size() - 1)];
	if (position < outcomes.size())
		position++;
	return o;
}

static std::string pathText(std::initializer_list<const char *> path)
{
	std::string text;
	for (const char *p : path)
		text += (text.empty() ? "" : ".") + std::string(p);
	return text;
}

// A missing key or a step into something that is not an object gives the shared null value, so
// callers need no existence checks. The reference otherwise points into document and lasts only as
// long as it does.
static const json &lookup(const json &document, std::initializer_list<const char *> path)
{
	static const json none;
	const json *node = &document;
	for (const char *key : path)
	{
		if (!node->is_object() || !node->contains(key))
			return none;
		node = &node->at(key);
	}
	return *node;
}

const json &configValue(std::initializer_list<const char *> path)
{
	return lookup(config().document, path);
}

// Delays are whole numbers of milliseconds or frames, up to a day's milliseconds.
static const long long LONGEST_DELAY = 24LL * 3600 * 1000;

static bool isDelay(const json &v)
{
	return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= LONGEST_DELAY;
}

static bool readDelay(const json &entry, const char *key, long &out, std::string &problems, const std::string &where)
{
	if (!entry.contains(key))
		return true;
	const json &v = entry.at(key);
	if (!isDelay(v))
	{
		problems += "\"" + where + "\": \"" + key + "\" must be a whole number from 0; entry skipped\n";
		return false;
	}
	out = (long) v.get<long long>();
	return true;
}

static bool endsWith(const std::string &text, const std::string &suffix)
{
	return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The fields outcomes carry, by name: one of the wrong kind is reported and
// left out, so whoever reads it gets its default instead of a value it
// cannot use (or an exception from the JSON accessor).
static void checkFields(json &fields, std::string &problems, const std::string &where)
{
	for (auto it = fields.begin(); it != fields.end();)
	{
		const std::string &key = it.key();
		const json &v = it.value();
		const char *wanted = nullptr;
		if (key == "outcome" || key == "delay_ms" || key == "delay_frames")
			; // read with the entry
		else if (endsWith(key, "_ms") || endsWith(key, "_frames"))
			wanted = isDelay(v) ? nullptr : "a whole number from 0 to 86400000";
		else if (key == "message" || key == "answer" || key == "status" || key == "token")
			wanted = v.is_string() ? nullptr : "text";
		else if (key == "code")
			wanted = v.is_number_integer() && v.get<long long>() >= INT_MIN && v.get<long long>() <= INT_MAX &&
			                 !(v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long) INT_MAX)
			             ? nullptr
			             : "a whole number";
		else if (key == "values")
			wanted = v.is_object() ? nullptr : "an object";
		if (wanted == nullptr)
		{
			++it;
			continue;
		}
		problems += "\"" + where + "\": \"" + key + "\" must be " + wanted + "; using its default\n";
		it = fields.erase(it);
	}
}

std::vector<Outcome> readOutcomes(const json &document, std::initializer_list<const char *> path,
                                  std::initializer_list<const char *> allowed, std::string &problems)
{
	std::vector<Outcome> outcomes;
	const json &node = lookup(document, path);
	if (node.is_null())
		return outcomes;
	std::string where = pathText(path);
	json list = node.is_array() ? node : json::array({node});
	for (const json &entry : list)
	{
		Outcome o;
		if (entry.is_string())
			o.name = entry.get<std::string>();
		else if (entry.is_object() && entry.contains("outcome") && entry["outcome"].is_string())
		{
			o.name = entry["outcome"].get<std::string>();
			o.fields = entry;
			if (!readDelay(entry, "delay_ms", o.delay.milliseconds, problems, where) ||
			    !readDelay(entry, "delay_frames", o.delay.frames, problems, where))
				continue;
			checkFields(o.fields, problems, where);
		}
		else
		{
			problems += "\"" + where + "\": an outcome is a name or an object with \"outcome\"; entry skipped\n";
			continue;
		}
		bool known = false;
		for (const char *a : allowed)
			known = known || o.name == a;
		if (!known)
		{
			std::string names;
			for (const char *a : allowed)
				names += (names.empty() ? "" : ", ") + std::string(a);
			problems += "\"" + where + "\": unknown outcome \"" + o.name + "\" (one of " + names + "); entry skipped\n";
			continue;
		}
		outcomes.push_back(std::move(o));
	}
	return outcomes;
}

bool settingFlag(const json &document, std::initializer_list<const char *> path, bool fallback, std::string &problems)
{
	const json &v = lookup(document, path);
	if (v.is_boolean())
		return v.get<bool>();
	if (!v.is_null())
		problems += "\"" + pathText(path) + "\" must be true or false; using " + (fallback ? "true" : "false") + "\n";
	return fallback;
}

std::string settingText(const json &document, std::initializer_list<const char *> path, const std::string &fallback,
                        std::string &problems)
{
	const json &v = lookup(document, path);
	if (v.is_string())
		return v.get<std::string>();
	if (!v.is_null())
		problems += "\"" + pathText(path) + "\" must be text; using \"" + fallback + "\"\n";
	return fallback;
}

std::string settingChoice(const json &document, std::initializer_list<const char *> path,
                          std::initializer_list<const char *> choices, const char *fallback, std::string &problems)
{
	const json &v = lookup(document, path);
	if (v.is_null())
		return fallback;
	std::string names;
	for (const char *c : choices)
	{
		if (v.is_string() && v.get<std::string>() == c)
			return c;
		names += (names.empty() ? "" : ", ") + std::string(c);
	}
	problems += "\"" + pathText(path) + "\" must be one of " + names + "; using \"" + fallback + "\"\n";
	return fallback;
}

long long settingWhole(const json &document, std::initializer_list<const char *> path, long long min, long long max,
                       long long fallback, std::string &problems)
{
	const json &v = lookup(document, path);
	if (v.is_null())
		return fallback;
	// An unsigned value too large for a long long is out of range too.
	bool whole = v.is_number_integer() && !(v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long) LLONG_MAX);
	if (whole && v.get<long long>() >= min && v.get<long long>() <= max)
		return v.get<long long>();
	problems += "\"" + pathText(path) + "\" must be a whole number from " + std::to_string(min) + " to " +
	            std::to_string(max) + "; using " + std::to_string(fallback) + "\n";
	return fallback;
}

void reportConfigProblems(const std::string &problems)
{
	if (problems.empty())
		return;
	// Never destroyed: a stand-in may read a setting while the process exits.
	static std::mutex &mutex = *new std::mutex;
	static std::set<std::string> &reported = *new std::set<std::string>;
	std::lock_guard<std::mutex> lock(mutex);
	forEachLine(problems, [](const std::string &line) {
		if (!line.empty() && reported.insert(line).second)
			fprintf(stderr, "services: %s\n", line.c_str());
	});
}

bool configFlag(std::initializer_list<const char *> path, bool fallback)
{
	std::string problems;
	bool value = settingFlag(config().document, path, fallback, problems);
	reportConfigProblems(problems);
	return value;
}

std::string configText(std::initializer_list<const char *> path, const std::string &fallback)
{
	std::string problems;
	std::string value = settingText(config().document, path, fallback, problems);
	reportConfigProblems(problems);
	return value;
}

std::string configChoice(std::initializer_list<const char *> path, std::initializer_list<const char *> choices,
                         const char *fallback)
{
	std::string problems;
	std::string value = settingChoice(config().document, path, choices, fallback, problems);
	reportConfigProblems(problems);
	return value;
}

long long configWhole(std::initializer_list<const char *> path, long long min, long long max, long long fallback)
{
	std::string problems;
	long long value = settingWhole(config().document, path, min, max, fallback, problems);
	reportConfigProblems(problems);
	return value;
}

Script configuredScript(std::initializer_list<const char *> path, std::initializer_list<const char *> allowed,
                        const char *fallback)
{
	std::string problems;
	std::vector<Outcome> outcomes = readOutcomes(config().document, path, allowed, problems);
	reportConfigProblems(problems);
	Outcome f;
	f.name = fallback;
	return Script(std::move(outcomes), std::move(f));
}

// The steady clock, so that changing the system time neither hurries nor holds up a task.
static long long steadyMs()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Scheduler &Scheduler::shared()
{
	// Never destroyed: answers may still be due while the process exits.
	static Scheduler *instance = new Scheduler();
	return *instance;
}

Scheduler::Scheduler()
{
	// The thread can be detached because the shared instance it uses is never destroyed.
	std::thread([this] { run(); }).detach();
}

void Scheduler::after(Delay delay, std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		Task t;
		t.dueMs = steadyMs() + delay.milliseconds;
		// 0 stands for no frame condition. With a delay of 3 frames at frame 120 the task waits
		// for frame 123, and for its milliseconds as well.
		t.dueFrame = delay.frames > 0 ? automation::getFrame() + delay.frames : 0;
		t.order = counter++;
		t.fn = std::move(task);
		tasks.push_back(std::move(t));
	}
	wake.notify_one();
}

// Waits until no task is running and those already due on entry are done; tasks that wait for a
// frame or a later time stay queued. Must not be called from a task: running would stay above 0
// and the wait would never end.
void Scheduler::drain()
{
	std::unique_lock<std::mutex> lock(mutex);
	long long now = steadyMs();
	wake.notify_one();
	while (running > 0 || std::any_of(tasks.begin(), tasks.end(), [&](const Task &t) {
		       return t.dueMs <= now && t.dueFrame == 0;
	       }))
	{
		// The lock is released while sleeping, since the scheduler thread needs it to take and
		// finish tasks.
		lock.unlock();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		lock.lock();
	}
}

void Scheduler::run()
{
	std::unique_lock<std::mutex> lock(mutex);
	for (;;)
	{
		long long now = steadyMs();
		long frame = automation::getFrame();
		// Of the tasks that are due, the one due first (the one given first
		// among equals): a thread held up past several delays still runs the
		// answers in the order of their delays, as a device's would arrive.
		auto due = tasks.end();
		bool waitsForFrames = false;
		long long nextMs = -1;
		for (auto it = tasks.begin(); it != tasks.end(); ++it)
		{
			bool timeDue = it->dueMs <= now;
			bool frameDue = it->dueFrame == 0 || frame >= it->dueFrame;
			if (timeDue && frameDue)
			{
				if (due == tasks.end() || it->dueMs < due->dueMs || (it->dueMs == due->dueMs && it->order < due->order))
					due = it;
			}
			else if (!frameDue)
				waitsForFrames = true;
			else if (nextMs < 0 || it->dueMs < nextMs)
				nextMs = it->dueMs;
		}
		if (due != tasks.end())
		{
			std::function<void()> fn = std::move(due->fn);
			tasks.erase(due);
			running++;
			lock.unlock();
			guarded("services scheduler", 0, [&] {
				fn();
				return 0;
			});
			lock.lock();
			running--;
			continue;
		}
		// Frames are counted by the game loop: look again every millisecond
		// while an answer waits for one.
		if (waitsForFrames)
			nextMs = nextMs < 0 ? now + 1 : std::min(nextMs, now + 1);
		if (nextMs < 0)
			wake.wait(lock);
		else
			wake.wait_for(lock, std::chrono::milliseconds(std::max(1LL, nextMs - now)));
	}
}

bool interactive()
{
	return configFlag({"interactive"}, false);
}

// Returns the index of the chosen button. The last button answers to the Return key, and a
// negative escape means that no button answers to Escape.
int ask(const std::string &title, const std::string &message, const std::vector<std::string> &buttons, int escape)
{
	if (automation::answersMessageBoxes())
	{
		automation::MessageBox box;
		box.title = title;
		box.message = message;
		box.buttons = buttons;
		box.escapeButton = escape;
		box.enterButton = (int) buttons.size() - 1;
		return automation::answerMessageBox(box);
	}
	std::vector<SDL_MessageBoxButtonData> data;
	for (int i = 0; i < (int) buttons.size(); i++)
	{
		SDL_MessageBoxButtonData b = {};
		b.buttonid = i;
		// SDL gets a borrowed pointer, so buttons must stay unchanged until the box is closed.
		b.text = buttons[i].c_str();
		if (i == escape)
			b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
		if (i == (int) buttons.size() - 1)
			b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
		data.push_back(b);
	}
	SDL_MessageBoxData box = {};
	box.flags = SDL_MESSAGEBOX_INFORMATION;
	box.title = title.c_str();
	box.message = message.c_str();
	box.numbuttons = (int) data.size();
	box.buttons = data.data();
	int pressed = -1;
	// A box that failed or was closed without a button counts as Escape; without an escape button
	// the last one is taken, index 2 of three.
	if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0 || pressed >= (int) buttons.size())
		pressed = escape >= 0 ? escape : (int) buttons.size() - 1;
	return pressed;
}

void appendJsonLine(const std::string &fileName, const json &value)
{
	// Never destroyed: a services queue may still log while the process
	// runs its static destructors at exit.
	static std::mutex &mutex = *new std::mutex;
	// Files stay open for the life of the process, one descriptor for each name.
	static std::map<std::string, int> &files = *new std::map<std::string, int>;
	// Invalid UTF-8 is replaced; by default dump would throw and the line would be lost.
	std::string line = value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
	std::lock_guard<std::mutex> lock(mutex);
	int &fd = files[fileName];
	// The map starts a new entry at 0, so 0 means not opened yet, and a failed open goes back to 0
	// so that the next call tries again.
	if (fd <= 0)
	{
		std::string path = stateDirectory() + "/" + fileName;
		fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
		if (fd < 0)
		{
			fd = 0;
			throw Exception("cannot open %s: %s", path.c_str(), strerror(errno));
		}
	}
	// One write per line: a reader never sees half a line.
	const char *p = line.data();
	size_t left = line.size();
	while (left > 0)
	{
		// The mutex is held throughout, so even a line that takes several writes is not mixed with
		// another thread's.
		ssize_t n = write(fd, p, left);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			throw Exception("cannot write %s: %s", fileName.c_str(), strerror(errno));
		p += n;
		left -= (size_t) n;
	}
}

} // desktop
} // services
} // voze
