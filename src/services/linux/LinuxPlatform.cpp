// The desktop stand-ins for the device services.

#include "common/Exception.h"
#include "services/Platform.h"
#include "services/ThreadQueue.h"
#include "services/linux/Config.h"
#include "services/linux/CurlTransfer.h"
#include "services/linux/PlistDefaults.h"
#include "services/linux/Script.h"
#include "services/linux/SqliteStore.h"
#include "services/linux/StandIns.h"
#include "host/automation.h"

#include "services/Ads.h"
#include "services/Consent.h"
#include "services/DeepLink.h"
#include "services/Firebase.h"
#include "services/GameCenter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/utsname.h>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

// Sends log lines to the standard error stream, adding the newline itself.
class StderrLog : public LogSink
{
public:
	void write(const std::string &line) override
	{
		// One write per line so lines from several threads do not interleave.
		std::string out = line + "\n";
		fwrite(out.data(), 1, out.size(), stderr);
		fflush(stderr);
	}
};

class LinuxDevice : public DeviceInfo
{
public:
	std::string locale() override
	{
		// The configured locale comes first; the environment is consulted only when none is set.
		if (config().locale)
			return *config().locale;
		return localeFromEnvironment();
	}

	std::string model() override
	{
		// A device profile on the command line wins over the configuration.
		if (const devices::Profile *device = automation::getDevice())
			return device->model;
		if (config().model)
			return *config().model;
		// The last resort is the machine's hardware name, such as "x86_64".
		struct utsname u;
		if (uname(&u) != 0)
			return "unknown";
		return u.machine;
	}

	// A desktop window has no status bar.
	void hideStatusBar() override {}
};

// Answers for the cloud from the configuration, with an SQLite file in the state directory as the
// key-value store. The store is opened on the first request that needs it and belongs to this
// object, so callers get a borrowed pointer, or null when there is no store to use.
class LinuxCloud : public CloudService
{
public:
	bool hasIdentity() override { return config().cloudIdentity; }

	KeyValueStore *defaultStore() override
	{
		// Tested before the cached store, so an unreachable cloud gives null even if the store is
		// already open.
		if (!config().cloudReachable)
			return nullptr;
		if (!store)
		{
			// Retried on every request: a store that could not be opened
			// (a full disk, a damaged file) may come back.
			try
			{
				// A constructor that throws leaves store null, which is what makes the next
				// request try again.
				store.reset(new SqliteStore(stateDirectory() + "/" + SqliteStore::fileName()));
			}
			catch (const std::exception &e)
			{
				logLine("-[NSUbiquitousKeyValueStore defaultStore]", e.what());
				return nullptr;
			}
		}
		return store.get();
	}

	int changePollMilliseconds() override { return config().cloudPollMilliseconds; }

private:
	std::unique_ptr<SqliteStore> store;
};

class LinuxPlatform : public Platform
{
public:
	LinuxPlatform()
	{
		// A commit beyond the file-size limit (ulimit -f) must fail its
		// request with 9301, not end the game with SIGXFSZ. The runtime
		// ignores the signal from its start; a program that embeds the
		// bridge without it and left the default gets the same.
		struct sigaction old = {};
		if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
			signal(SIGXFSZ, SIG_IGN);

		const Config &c = config();
		TransferSettings s;
		s.caFile = c.httpsCaFile;
		s.timeoutSeconds = c.httpsTimeoutSeconds;
		s.connectTimeoutSeconds = c.httpsConnectTimeoutSeconds;
		s.maxBodyBytes = c.httpsMaxBodyBytes;
		s.maxRedirects = c.httpsMaxRedirects;
		transferSettings = s;
	}

	LogSink &log() override { return logSink; }
	DeviceInfo &device() override { return deviceInfo; }
	UserDefaults &defaults() override { return userDefaults; }
	CloudService &cloud() override { return cloudService; }

	UrlTransfer &transfer() override
	{
		// The worker thread starts with the first transfer.
		std::call_once(transferOnce, [this] { urlTransfer.reset(new CurlTransfer(transferSettings)); });
		return *urlTransfer;
	}

	// The name is ignored. Each call gives a new queue that the caller owns, so work on two queues
	// is not ordered between them.
	std::unique_ptr<TaskQueue> newSerialQueue(const std::string &) override
	{
		return std::unique_ptr<TaskQueue>(new ThreadQueue());
	}

	AdService &ads() override { return ads_.get(newAdStandIn); }
	ConsentService &consent() override { return consent_.get(newConsentStandIn); }
	CrashReporter &crashReporter() override { return crash_.get(newCrashReporterStandIn); }
	AnalyticsService &analytics() override { return analytics_.get(newAnalyticsStandIn); }
	RemoteConfigService &remoteConfig() override { return remoteConfig_.get(newRemoteConfigStandIn); }
	MessagingService &messaging() override { return messaging_.get(newMessagingStandIn); }
	DynamicLinksService &dynamicLinks() override { return dynamicLinks_.get(newDynamicLinksStandIn); }
	GameKitService &gameKit() override { return gameKit_.get(newGameKitStandIn); }
	Application &application() override { return application_.get(newApplicationStandIn); }
	StoreService &store() override { return store_.get(newStoreStandIn); }

	// The task goes to the scheduler shared by the whole process and runs on its thread, one task
	// at a time, so a slow task delays the others.
	void after(int milliseconds, std::function<void()> task) override
	{
		Delay delay;
		delay.milliseconds = milliseconds;
		Scheduler::shared().after(delay, std::move(task));
	}

	void setGameIdentity(const std::string &identity) override
	{
		setRuntimeIdentity(identity);
	}

private:
	// A stand-in made on first use, from any thread.
	template <typename T>
	class Lazy
	{
	public:
		T &get(std::unique_ptr<T> (*make)())
		{
			// Threads that arrive together wait for one make call and then share its result. If
			// make throws, the once_flag stays unset and the next call tries again.
			std::call_once(once, [&] { value = make(); });
			return *value;
		}

	private:
		std::once_flag once;
		std::unique_ptr<T> value;
	};

	Lazy<AdService> ads_;
	Lazy<ConsentService> consent_;
	Lazy<CrashReporter> crash_;
	Lazy<AnalyticsService> analytics_;
	Lazy<RemoteConfigService> remoteConfig_;
	Lazy<MessagingService> messaging_;
	Lazy<DynamicLinksService> dynamicLinks_;
	Lazy<GameKitService> gameKit_;
	Lazy<Application> application_;
	Lazy<StoreService> store_;

	StderrLog logSink;
	LinuxDevice deviceInfo;
	PlistDefaults userDefaults;
	LinuxCloud cloudService;
	TransferSettings transferSettings;
	std::once_flag transferOnce;
	// Declared last and so destroyed first, while the log and the other members still exist.
	std::unique_ptr<CurlTransfer> urlTransfer;
};

} // anonymous namespace

// Takes the first variable that is set and not empty, in the usual order of precedence, and cuts
// off the encoding and modifier.
std::string localeFromEnvironment()
{
	const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
	for (const char *name : names)
	{
		const char *value = getenv(name);
		if (value == nullptr || value[0] == '\0')
			continue;
		std::string locale(value);
		// "en_US.UTF-8@euro" -> "en_US"
		size_t cut = locale.find_first_of(".@");
		if (cut != std::string::npos)
			locale.erase(cut);
		// Ends the search instead of trying the next name: LC_ALL=C.UTF-8 is cut to "C" and gives
		// "en_US" even when LANG is "de_DE.UTF-8".
		if (locale.empty() || locale == "C" || locale == "POSIX")
			break;
		return locale;
	}
	// What an unconfigured device reports.
	return "en_US";
}

} // desktop

std::unique_ptr<Platform> newPlatform()
{
	return std::unique_ptr<Platform>(new desktop::LinuxPlatform());
}

} // services
} // voze
