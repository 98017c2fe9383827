#include "services/DeepLink.h"

#include "common/config.h"

#include <algorithm>
#include <cmath>
#include <sys/time.h>

namespace voze
{
namespace services
{

const char *const ACTIVITY_BROWSING_WEB = "NSUserActivityTypeBrowsingWeb";

static const char *const SIG_CONTINUE = "-[ZDeepLink application:continueUserActivity:restorationHandler:]";

DeepLink &DeepLink::shared()
{
	static DeepLink *instance = new DeepLink();
	return *instance;
}

bool DeepLink::initialize()
{
	available.store(true);
	Application &app = platform().application();
	// Installed once: taking our own place again would lose the delegate
	// the calls are passed on to.
	if (!installed.exchange(true))
	{
		previous.store(app.delegate());
		app.setDelegate(this);
	}
	logLine("_Bool zdeeplink_initialize()", "zdeeplink initialized");
	return true;
}

void DeepLink::setFilter(const std::string &text)
{
	std::lock_guard<std::mutex> lock(mutex);
	filter = text;
}

std::string DeepLink::getLink()
{
	std::lock_guard<std::mutex> lock(mutex);
	return lastLink;
}

int64_t DeepLink::getEpoch()
{
	std::lock_guard<std::mutex> lock(mutex);
	return lastEpoch;
}

double DeepLink::getTime()
{
	std::lock_guard<std::mutex> lock(mutex);
	return lastTime;
}

// The path of a file URL, else the URL as given.
static std::string linkText(const std::string &url)
{
	if (url.compare(0, 7, "file://") != 0)
		return url;
	size_t path = url.find('/', 7);
	if (path == std::string::npos)
		return url;
	std::string text;
	for (size_t i = path; i < url.size() && url[i] != '?' && url[i] != '#'; i++)
	{
		if (url[i] == '%' && i + 2 < url.size() && isxdigit((unsigned char) url[i + 1]) && isxdigit((unsigned char) url[i + 2]))
		{
			text += (char) std::stoi(url.substr(i + 1, 2), nullptr, 16);
			i += 2;
		}
		else
			text += url[i];
	}
	return text;
}

bool DeepLink::continueUserActivity(const UserActivity &activity)
{
	if (activity.type != ACTIVITY_BROWSING_WEB)
		return false;
	logLine(SIG_CONTINUE, format("ZDeepLink : activity type:%s url:%s", activity.type.c_str(),
	                             redactUrl(activity.webpageUrl).c_str()));
	std::string text = linkText(activity.webpageUrl);
	std::lock_guard<std::mutex> lock(mutex);
	if (!filter.empty() && text.find(filter) == std::string::npos)
	{
		logLine(SIG_CONTINUE, format("ZDeepLink : url %s did not match filter %s", redactUrl(text).c_str(), filter.c_str()));
		return false;
	}
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	lastLink = text;
	lastTime = (double) tv.tv_sec + tv.tv_usec / 1e6;
	// Two links within one second still get different epochs.
	lastEpoch = std::max((int64_t) tv.tv_sec, lastEpoch + 1);
	return true;
}

bool DeepLink::openUrl(const std::string &url)
{
	// Not ours: the delegate we replaced still handles it.
	AppDelegate *before = previous.load();
	return before != nullptr && before->openUrl(url);
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT bool zdeeplink_initialize(void)
{
	return guarded("_Bool zdeeplink_initialize()", true, [] { return DeepLink::shared().initialize(); });
}

VOZE_EXPORT void zdeeplink_shutdown(void)
{
	DeepLink::shared().shutdown();
}

VOZE_EXPORT bool zdeeplink_get_status(void)
{
	return DeepLink::shared().getStatus();
}

VOZE_EXPORT void zdeeplink_set_url_filter(const char *text)
{
	guarded("void zdeeplink_set_url_filter(const char *)", 0, [&] {
		DeepLink::shared().setFilter(text ? text : "");
		return 0;
	});
}

VOZE_EXPORT const char *zdeeplink_get_deep_link(void)
{
	// Returned text stays valid until the next call on this thread.
	static thread_local std::string text;
	return guarded("const char *zdeeplink_get_deep_link()", (const char *) "", [&] {
		text = DeepLink::shared().getLink();
		return text.c_str();
	});
}

// The low 32 bits of the epoch: it changes with every taken link, also
// after 2038, when games compare it with the value they saw last.
VOZE_EXPORT int zdeeplink_get_deep_link_epoch(void)
{
	return guarded("int zdeeplink_get_deep_link_epoch()", 0,
	               [] { return (int) (uint32_t) (uint64_t) DeepLink::shared().getEpoch(); });
}

VOZE_EXPORT double zdeeplink_get_deep_link_time(void)
{
	return guarded("double zdeeplink_get_deep_link_time()", 0.0, [] { return DeepLink::shared().getTime(); });
}
