/*
 * Supplies the default answers a file system backend inherits when it does not override them, plus
 * queries that go straight to the operating system.
 */
#include "modules/filesystem/Filesystem.h"

#include "host/host.h"

#include <sys/stat.h>

namespace voze
{
namespace filesystem
{

Filesystem::~Filesystem()
{
}

void Filesystem::setAndroidSaveExternal(bool useExternal)
{
	saveExternal = useExternal;
}

bool Filesystem::isAndroidSaveExternal() const
{
	return saveExternal;
}

// Returning false without calling the function sends the caller to its normal read.
bool Filesystem::readInPlace(const char *, int64_t, const std::function<void(const char *, size_t)> &)
{
	return false;
}

bool Filesystem::isInWritableArea(const char *)
{
	return false;
}

bool Filesystem::isRealDirectory(const std::string &path) const
{
	// stat follows symbolic links, so a link to a directory counts as one.
	struct stat buf;
	if (stat(path.c_str(), &buf) != 0)
		return false;
	return S_ISDIR(buf.st_mode);
}

std::string Filesystem::getExecutablePath() const
{
	return host::getExecutablePath();
}

} // filesystem
} // voze
