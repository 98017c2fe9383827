// The desktop application object: its delegate, the link that opened the
// game (--deep-link URL) and links handed to the running game by
// `voze-services open-link URL` through a socket in the state directory.

#include "services/DeepLink.h"
#include "services/linux/Config.h"
#include "services/linux/LinkSocket.h"
#include "services/linux/Script.h"
#include "services/linux/StandIns.h"

#include "common/config.h"

#include <SDL.h>

#include <mutex>
#include <optional>
#include <thread>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

const char *const SIG_LISTEN = "-[UIApplication continueUserActivity:]";

std::mutex launchMutex;
std::optional<std::string> launchLink;

// The engine's own delegate: like SDL's on the device, it hands a URL opened
// with the app to the game as a dropped file and takes no activities.
class EngineDelegate : public AppDelegate
{
public:
	bool continueUserActivity(const UserActivity &) override { return false; }

	bool openUrl(const std::string &url) override
	{
		SDL_Event e = {};
		e.type = SDL_DROPFILE;
		e.drop.file = SDL_strdup(url.c_str());
		if (e.drop.file == nullptr)
			return false;
		if (SDL_PushEvent(&e) < 0)
		{
			SDL_free(e.drop.file);
			return false;
		}
		return true;
	}
};

class ApplicationStandIn : public Application
{
public:
	ApplicationStandIn()
	{
		std::thread([this] { listen(); }).detach();
	}

	AppDelegate *delegate() override
	{
		std::lock_guard<std::mutex> lock(mutex);
		return current;
	}

	void setDelegate(AppDelegate *d) override
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			current = d ? d : &engine;
		}
		// The link that opened the game waits for a delegate that takes links.
		std::optional<std::string> link;
		{
			std::lock_guard<std::mutex> lock(launchMutex);
			link.swap(launchLink);
		}
		if (link)
			Scheduler::shared().after(Delay(), [this, link] { deliver(LinkMessage{LinkMessage::ACTIVITY, ACTIVITY_BROWSING_WEB, *link}); });
	}

private:
	bool deliver(const LinkMessage &m)
	{
		AppDelegate *d = delegate();
		if (m.kind == LinkMessage::OPEN_URL)
			return d->openUrl(m.url);
		return d->continueUserActivity(UserActivity{m.activityType, m.url});
	}

	void listen()
	{
		try
		{
			LinkSocket::serve(stateDirectory() + "/" + LinkSocket::fileName(),
			                  [this](const LinkMessage &m) { return deliver(m); });
		}
		catch (const std::exception &e)
		{
			logLine(SIG_LISTEN, std::string("links cannot be delivered to this game: ") + e.what());
		}
	}

	std::mutex mutex;
	EngineDelegate engine;
	AppDelegate *current = &engine;
};

} // anonymous namespace

std::unique_ptr<Application> newApplicationStandIn()
{
	return std::unique_ptr<Application>(new ApplicationStandIn());
}

} // desktop
} // services
} // voze

// The --deep-link option of the runtime: the universal link that opened the
// game, delivered once the game takes links. The first one of the process
// counts (a restarted game was not opened again).
VOZE_EXPORT void voze_services_set_launch_link(const char *url)
{
	using namespace voze::services::desktop;
	static bool given = false;
	if (url == nullptr || given)
		return;
	given = true;
	std::lock_guard<std::mutex> lock(launchMutex);
	launchLink = url;
}

// Called by the boot script once the save identity is set: the application
// object, and with it the socket that takes links, exists from the start of
// the game, as on the device, not only from zdeeplink_initialize on.
VOZE_EXPORT void voze_services_start_application(void)
{
	using namespace voze::services;
	guarded("voze_services_start_application", 0, [] {
		captureGameIdentity();
		platform().application();
		return 0;
	});
}
