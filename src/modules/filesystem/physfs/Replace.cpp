#include "modules/filesystem/physfs/Replace.h"

#include <physfs.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace filesystem
{
namespace physfs
{

namespace
{

const char PREFIX[] = ".voze-partial-";
const size_t PREFIX_LENGTH = sizeof(PREFIX) - 1;

// Deep enough for any save layout, shallow enough that a loop of links
// (never followed anyway) or a hostile tree cannot stall the start.
const int MAX_DEPTH = 32;

std::mutex &liveMutex()
{
	static std::mutex *m = new std::mutex;
	return *m;
}

std::set<std::string> &livePartials()
{
	// Never destroyed: a File may be released during static destruction.
	static std::set<std::string> *s = new std::set<std::string>;
	return *s;
}

// The writer's process id in a partial name, 0 when there is none.
long writerOf(const char *name)
{
	const char *p = name + PREFIX_LENGTH;
	char *end = nullptr;
	long pid = strtol(p, &end, 10);
	return end != p && *end == '-' && pid > 0 ? pid : 0;
}

bool writerIsGone(long pid, const std::string &path)
{
	if (pid == (long) getpid())
	{
		std::lock_guard<std::mutex> lock(liveMutex());
		return livePartials().count(path) == 0;
	}
	// EPERM: a live process of another user; only ESRCH means it is gone.
	return pid == 0 || (kill((pid_t) pid, 0) != 0 && errno == ESRCH);
}

int fsyncPath(const std::string &path, int flags)
{
	int fd;
	do
		fd = ::open(path.c_str(), flags | O_CLOEXEC);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return errno;
	int rc;
	do
		rc = fsync(fd);
	while (rc != 0 && errno == EINTR);
	int err = rc != 0 ? errno : 0;
	::close(fd);
	return err;
}

std::string folderOf(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

void removeStale(const std::string &dir, int depth)
{
	DIR *d = opendir(dir.c_str());
	if (d == nullptr)
		return;
	while (dirent *e = readdir(d))
	{
		const char *name = e->d_name;
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			continue;
		std::string path = dir + "/" + name;
		bool isDir = e->d_type == DT_DIR;
		if (e->d_type == DT_UNKNOWN)
		{
			struct stat st;
			isDir = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
		}
		if (isPartialName(name, strlen(name)))
		{
			if (!isDir && writerIsGone(writerOf(name), path))
				unlink(path.c_str());
		}
		else if (isDir && depth < MAX_DEPTH)
			removeStale(path, depth + 1);
	}
	closedir(d);
}

} // anonymous namespace

bool isPartialName(const char *component, size_t length)
{
	return length >= PREFIX_LENGTH && memcmp(component, PREFIX, PREFIX_LENGTH) == 0;
}

std::string newPartialName()
{
	static std::atomic<unsigned long> counter(0);
	return std::string(PREFIX) + std::to_string((long) getpid()) + "-" + std::to_string(++counter);
}

void addLivePartial(const std::string &realPath)
{
	std::lock_guard<std::mutex> lock(liveMutex());
	livePartials().insert(realPath);
}

void removeLivePartial(const std::string &realPath)
{
	std::lock_guard<std::mutex> lock(liveMutex());
	livePartials().erase(realPath);
}

bool physfsSyncsOnClose()
{
	PHYSFS_Version v;
	PHYSFS_getLinkedVersion(&v);
	return v.major >= 3;
}

std::string commitPartial(const std::string &partial, const std::string &target, bool synced)
{
	// The data reaches the disk before the name does: otherwise a power cut
	// after the rename could leave the new name on an empty file.
	int err = synced ? 0 : fsyncPath(partial, O_RDONLY);
	if (err == 0 && rename(partial.c_str(), target.c_str()) != 0)
		err = errno;
	if (err != 0)
	{
		unlink(partial.c_str());
		return strerror(err);
	}
	// The rename itself is made durable by syncing the folder. Some file
	// systems cannot sync a folder (EINVAL); the save is in place all the same.
	err = fsyncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
	if (err != 0 && err != EINVAL)
		return strerror(err);
	return std::string();
}

void removeStalePartials(const std::string &dir)
{
	if (!dir.empty())
		removeStale(dir, 0);
}

} // physfs
} // filesystem
} // voze
