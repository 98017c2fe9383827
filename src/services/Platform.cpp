// The parts of the platform interface every platform shares: the one
// instance, the log line format and the game identity.

#include "services/Platform.h"

#include <atomic>
#include <sys/time.h>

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
	// Seconds since 2001-01-01 00:00:00 UTC, the device's reference date.
	double now = unixTime() - 978307200.0;
	platform().log().write(format("(%f) %s - ", now, signature) + escapeLogText(message));
}

double unixTime()
{
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	return (double) tv.tv_sec + tv.tv_usec / 1e6;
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
