// Desktop stand-ins for the analytics, crash-report, remote-config,
// messaging and dynamic-link services. What the game sends goes to JSON-lines
// files of the state directory; what the services answer is scripted in the
// configuration ("crashlytics", "remote_config", "messaging", "dynamic_links").

#include "common/Exception.h"
#include "services/Firebase.h"
#include "services/linux/Config.h"
#include "services/linux/Script.h"
#include "services/linux/StandIns.h"

#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace voze
{
namespace services
{
namespace desktop
{

using nlohmann::json;

namespace
{

// Reports and log lines share one JSON-lines file with the changes of the collection flag, so its
// order shows which setting held for which crash. The flag is atomic, so it can be read and set
// without a lock.
class CrashStandIn : public CrashReporter
{
public:
	CrashStandIn()
	{
		enabled.store(configFlag({"crashlytics", "collection_enabled"}, true));
	}

	bool collectionEnabled() override { return enabled.load(); }
	void setCollectionEnabled(bool on) override
	{
		enabled.store(on);
		appendJsonLine(fileName(), {{"time", unixTime()}, {"collection_enabled", on}});
	}
	// Nothing is queued for sending: recordCrash writes its line at once, and a line already
	// written with "sent" false keeps that mark.
	void sendUnsentReports() override {}
	void log(const std::string &line) override { appendJsonLine(fileName(), {{"time", unixTime()}, {"log", line}}); }
	void recordCrash(const std::string &name, const std::string &reason) override
	{
		// With collection off the report stays on the device, unsent.
		appendJsonLine(fileName(), {{"time", unixTime()},
		                            {"crash", name},
		                            {"reason", reason},
		                            {"sent", enabled.load()}});
	}

	static const char *fileName() { return "crashlytics.jsonl"; }

private:
	std::atomic<bool> enabled{true};
};

class AnalyticsStandIn : public AnalyticsService
{
public:
	void logEvent(const std::string &name, const EventParameters &parameters) override
	{
		// Starts as an object so that an event without parameters is written with {} and not null.
		json params = json::object();
		for (const auto &p : parameters)
			params[p.first] = p.second;
		appendJsonLine("analytics.jsonl", {{"time", unixTime()}, {"event", name}, {"params", params}});
	}
};

// Config values arrive as any JSON scalar; the service hands out text.
std::map<std::string, std::string> valueTable(const json &object, const char *where)
{
	std::map<std::string, std::string> values;
	// Null gives an empty table without a message; any other value that is not an object gives an
	// empty table and a message.
	if (object.is_null())
		return values;
	if (!object.is_object())
	{
		fprintf(stderr, "services: \"%s\" must be an object of values; ignored\n", where);
		return values;
	}
	// Strings are copied without their JSON quotes and other values as dump() writes them: "a"
	// gives a, 5 gives 5, true gives true, and a nested object gives its compact JSON text.
	for (auto it = object.begin(); it != object.end(); ++it)
		values[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
	return values;
}

// Values move in steps: a successful fetch copies `server` to `fetched`, activate copies `fetched`
// to `active`, and stringValue reads `active` before `defaults`. A value on the scripted server
// therefore stays invisible until both calls have finished. The scheduled tasks hold a bare
// `this`, so the object must outlive them.
class RemoteConfigStandIn : public RemoteConfigService
{
public:
	RemoteConfigStandIn()
	{
		defaults = valueTable(configValue({"remote_config", "defaults"}), "remote_config.defaults");
		server = valueTable(configValue({"remote_config", "values"}), "remote_config.values");
		std::string file = configText({"remote_config", "values_file"}, "");
		// The file's table replaces the one from "values" whole; the two are not merged.
		if (!file.empty())
			server = readValuesFile(file);
	}

	void setMinimumFetchInterval(double seconds) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		minimumInterval = seconds;
	}

	// `done` gets 1 for a success, 0 for "no_fetch", 3 for "throttled" and 2 for "failure", with a
	// message text for all but the success.
	void fetch(std::function<void(int, const std::string &)> done) override
	{
		{
			// Within the minimum interval of the last fetch the service
			// answers from what it fetched then, without asking the server.
			std::lock_guard<std::mutex> lock(mutex);
			// Zero means that no fetch has succeeded yet, so the script decides. With an interval
			// of 60 and a success at 1000, a call at 1059 is answered here and one at 1060 goes to
			// the script. Failures leave `lastFetch` alone and do not start an interval.
			if (lastFetch > 0 && unixTime() - lastFetch < minimumInterval)
			{
				Scheduler::shared().after(Delay(), [done] { done(1, std::string()); });
				return;
			}
		}
		// The outcome is taken at the call and not when the delay ends, so outcomes follow the
		// order of the calls. A call answered within the interval uses up none.
		Outcome o = fetches.next();
		Scheduler::shared().after(o.delay, [this, o, done] {
			if (o.name == "success")
			{
				{
					// This lock must end before `done` runs: a callback that calls activate or
					// stringValue takes the same mutex, which is not recursive, and would
					// deadlock.
					std::lock_guard<std::mutex> lock(mutex);
					// An outcome with "values" replaces the whole server table, also for later
					// fetches; without them the earlier table is served again.
					if (o.has("values"))
						server = valueTable(o.fields["values"], "remote_config.fetch values");
					fetched = server;
					lastFetch = unixTime();
					// The delay belongs to the latest successful fetch; one that does not name it
					// sets it back to 0.
					activateDelay.milliseconds = o.whole("activate_delay_ms", 0);
				}
				done(1, std::string());
			}
			else if (o.name == "throttled")
				done(3, o.text("message", "Fetch throttled."));
			else if (o.name == "no_fetch")
				done(0, o.text("message", "No fetch has been made yet."));
			else
				done(2, o.text("message", "The Internet connection appears to be offline."));
		});
	}

	void activate(std::function<void(const std::optional<std::string> &)> done) override
	{
		Delay delay;
		{
			std::lock_guard<std::mutex> lock(mutex);
			delay = activateDelay;
		}
		Scheduler::shared().after(delay, [this, done] {
			{
				std::lock_guard<std::mutex> lock(mutex);
				// Copies what is fetched when the delay ends, so a fetch that succeeds during the
				// wait is included. Before the first success `fetched` is empty and the defaults
				// go on answering.
				active = fetched;
			}
			done(std::nullopt);
		});
	}

	// Lists activated keys alone, in sorted order; a key that exists just in the defaults is not
	// reported.
	std::vector<std::string> keys() override
	{
		std::lock_guard<std::mutex> lock(mutex);
		std::vector<std::string> out;
		for (const auto &entry : active)
			out.push_back(entry.first);
		return out;
	}

	std::string stringValue(const std::string &key) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = active.find(key);
		if (it != active.end())
			return it->second;
		// With a default of 1 and a fetched 2, the answer is "1" until activation and "2" after
		// it. An unknown key gives empty text, which a caller cannot tell from an empty value.
		it = defaults.find(key);
		return it == defaults.end() ? std::string() : it->second;
	}

private:
	static std::map<std::string, std::string> readValuesFile(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		// With exceptions turned off, parse returns a discarded value for bad JSON, and for an
		// empty file too, instead of throwing.
		json doc = json::parse(text.str(), nullptr, false);
		if (!in || doc.is_discarded())
		{
			fprintf(stderr, "services: remote_config.values_file %s is not readable JSON; ignored\n", path.c_str());
			return {};
		}
		return valueTable(doc, "remote_config.values_file");
	}

	std::mutex mutex;
	// `mutex` guards the tables that change after construction, and also the interval, the time of
	// the last fetch and the activation delay.
	std::map<std::string, std::string> defaults, server, fetched, active;
	double minimumInterval = Firebase::DEFAULT_FETCH_INTERVAL;
	double lastFetch = 0;
	// Activation may take a while on a device ("activate_delay_ms" of a fetch).
	Delay activateDelay;
	Script fetches = configuredScript({"remote_config", "fetch"}, {"success", "failure", "throttled", "no_fetch"}, "success");
};

class MessagingStandIn : public MessagingService
{
public:
	void start(std::function<void(const std::string &)> onToken,
	           std::function<void(const std::string &)> onRegistrationFailed) override
	{
		Outcome o = tokens.next();
		// One of the two callbacks is called for each start. The task captures no `this`, since
		// randomToken is static, and so does not depend on the object's lifetime.
		Scheduler::shared().after(o.delay, [o, onToken, onRegistrationFailed] {
			if (o.name == "error")
				onRegistrationFailed(o.text("message", "no valid \"aps-environment\" entitlement string found for application"));
			else
				onToken(o.text("token", randomToken()));
		});
	}

private:
	static std::string randomToken()
	{
		// Exactly 64 characters, so `% 64` reaches each of them and never the terminating zero.
		static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
		std::random_device rd;
		std::string token;
		// The token has 22 random characters, a fixed part of 7 and 134 more random ones, 163 in
		// all.
		for (int i = 0; i < 22; i++)
			token += alphabet[rd() % 64];
		token += ":APA91b";
		for (int i = 0; i < 134; i++)
			token += alphabet[rd() % 64];
		return token;
	}

	Script tokens = configuredScript({"messaging", "token"}, {"token", "error"}, "token");
};

// Decodes a query value: "a%2Fb+c" becomes "a/b c". A percent sign without two hex digits after it
// is kept as it stands, so "100%" comes back unchanged.
std::string percentDecode(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++)
	{
		// The digit checks also keep std::stoi from throwing. The casts are needed because
		// isxdigit is undefined for negative char values.
		if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char) s[i + 1]) && isxdigit((unsigned char) s[i + 2]))
		{
			out += (char) std::stoi(s.substr(i + 1, 2), nullptr, 16);
			i += 2;
		}
		else
			out += s[i] == '+' ? ' ' : s[i];
	}
	return out;
}

class DynamicLinksStandIn : public DynamicLinksService
{
public:
	// The configured table is asked first. An entry that is missing or not text falls through to
	// the query of the URL itself.
	std::optional<std::string> targetOf(const std::string &url) override
	{
		const json &links = configValue({"dynamic_links", "links"});
		if (!links.is_null() && !links.is_object())
			reportConfigProblems("\"dynamic_links.links\" must be an object of URL to link; ignored\n");
		else if (links.is_object() && links.contains(url))
		{
			if (links[url].is_string())
				return links[url].get<std::string>();
			// Not naming the URL: it is the game's text, and this line is not escaped.
			reportConfigProblems("\"dynamic_links.links\": a link that is not text is ignored\n");
		}
		// A custom-scheme URL carries its link as "deep_link_id" (or "link")
		// in the query.
		size_t scheme = url.find("://");
		size_t query = url.find('?');
		if (scheme == std::string::npos || query == std::string::npos)
			return std::nullopt;
		std::string rest = url.substr(query + 1);
		// Cuts off the fragment; without a '#', find returns npos and substr keeps the whole text.
		rest = rest.substr(0, rest.find('#'));
		std::stringstream items(rest);
		std::string item;
		while (std::getline(items, item, '&'))
		{
			size_t eq = item.find('=');
			if (eq == std::string::npos)
				continue;
			std::string name = item.substr(0, eq);
			// Both names rank equally: the first item in the query that yields a link wins.
			if (name != "deep_link_id" && name != "link")
				continue;
			std::string target = percentDecode(item.substr(eq + 1));
			// A value without a scheme is passed over and the later items are still tried.
			if (target.find("://") != std::string::npos)
				return target;
		}
		return std::nullopt;
	}
};

} // anonymous namespace

std::unique_ptr<CrashReporter> newCrashReporterStandIn()
{
	return std::unique_ptr<CrashReporter>(new CrashStandIn());
}

std::unique_ptr<AnalyticsService> newAnalyticsStandIn()
{
	return std::unique_ptr<AnalyticsService>(new AnalyticsStandIn());
}

// The constructor reads the configured tables once; afterwards the server side changes through
// scripted fetches alone.
std::unique_ptr<RemoteConfigService> newRemoteConfigStandIn()
{
	return std::unique_ptr<RemoteConfigService>(new RemoteConfigStandIn());
}

std::unique_ptr<MessagingService> newMessagingStandIn()
{
	return std::unique_ptr<MessagingService>(new MessagingStandIn());
}

std::unique_ptr<DynamicLinksService> newDynamicLinksStandIn()
{
	return std::unique_ptr<DynamicLinksService>(new DynamicLinksStandIn());
}

} // desktop
} // services
} // voze
