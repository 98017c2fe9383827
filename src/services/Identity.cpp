// The game identity that names the services' stored state follows the
// runtime's save identity when the filesystem module has one.

#include "services/Platform.h"

#include "voze_modules_config.h"
#ifdef VOZE_HAS_MODULE_FILESYSTEM
#include "common/Module.h"
#include "modules/filesystem/Filesystem.h"
#endif

namespace voze
{
namespace services
{

void captureGameIdentity()
{
#ifdef VOZE_HAS_MODULE_FILESYSTEM
	// Called on the main thread, where the filesystem module lives.
	auto *fs = Module::getInstance<filesystem::Filesystem>(Module::M_FILESYSTEM);
	if (fs == nullptr)
		return;
	const char *identity = fs->getIdentity();
	if (identity != nullptr && identity[0] != '\0')
		setGameIdentity(identity);
#endif
}

} // services
} // voze
