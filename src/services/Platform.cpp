// The parts of the platform interface every platform shares: the one
// instance, the log line format and the game identity.

#include "services/Platform.h"

#include <atomic>
#include <chrono>

namespace voze
{
namespace services
{

namespace
{

std::atomic<GameIdentitySource> identitySource(nullptr);

} // anonymous namespace

Platform &platform()
{
	// Never destroyed: service threads run until the process ends.
	static Platform *instance = newPlatform().release();
	return *instance;
}

void logLine(const char *signature, const std::string &message)
{
	using namespace std::chrono;
	double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
	// Seconds since 2001-01-01 00:00:00 UTC, the device's reference date.
	double now = unixSeconds - 978307200.0;
	platform().log().write(format("(%f) %s - ", now, signature) + escapeLogText(message));
}

void setGameIdentity(const std::string &identity)
{
	platform().setGameIdentity(identity);
}

void setGameIdentitySource(GameIdentitySource source)
{
	identitySource = source;
}

void captureGameIdentity()
{
	GameIdentitySource source = identitySource;
	if (source == nullptr)
		return;
	std::string identity = source();
	if (!identity.empty())
		setGameIdentity(identity);
}

} // services
} // voze
