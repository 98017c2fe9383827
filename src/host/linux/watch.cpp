#include "host/linux/watch.h"
#include "common/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace automation
{

namespace
{

const uint32_t FOLDER_EVENTS = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string absolute(const std::string &path)
{
	char buf[PATH_MAX];
	if (realpath(path.c_str(), buf) != nullptr)
		return buf;
	if (!path.empty() && path[0] == '/')
		return path;
	if (getcwd(buf, sizeof(buf)) == nullptr)
		return path;
	return std::string(buf) + "/" + path;
}

std::string join(const std::string &dir, const std::string &name)
{
	return dir.empty() ? name : dir + "/" + name;
}

// Names no one means as part of the game: hidden files and folders (version
// control, editors' swap files) and editors' backups ("main.lua~").
bool isScratchName(const std::string &name)
{
	return name.empty() || name[0] == '.' || name.back() == '~';
}

} // anonymous namespace

Watcher::Watcher(const std::string &path)
	: requested(path)
{
	std::string abs = absolute(path);
	while (abs.size() > 1 && abs.back() == '/')
		abs.pop_back();
	struct stat st;
	if (stat(abs.c_str(), &st) != 0)
		throw Exception("Cannot watch %s: %s", path.c_str(), strerror(errno));
	if (S_ISDIR(st.st_mode))
		root = abs;
	else
	{
		size_t slash = abs.rfind('/');
		root = slash == 0 ? "/" : abs.substr(0, slash);
		onlyName = abs.substr(slash + 1);
	}
	fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd < 0)
		throw Exception("Cannot watch %s: inotify: %s", path.c_str(), strerror(errno));
	addTree("", false);
	if (dirs.empty())
	{
		close(fd);
		throw Exception("Cannot watch %s: %s", path.c_str(), strerror(errno));
	}
}

Watcher::~Watcher()
{
	if (fd >= 0)
		close(fd);
}

void Watcher::exclude(const std::string &path)
{
	std::string abs = absolute(path);
	while (abs.size() > 1 && abs.back() == '/')
		abs.pop_back();
	excluded.push_back(abs);
}

bool Watcher::ignored(const std::string &rel) const
{
	if (!onlyName.empty())
		return rel != onlyName;
	std::string abs = join(root, rel);
	for (const std::string &ex : excluded)
	{
		if (abs == ex || (abs.size() > ex.size() && abs.compare(0, ex.size(), ex) == 0 && abs[ex.size()] == '/'))
			return true;
	}
	return false;
}

// A folder on the way to an excluded one (the save directory's parents, made
// when the game first saves) is no change of the game.
bool Watcher::leadsToExcluded(const std::string &rel) const
{
	std::string abs = join(root, rel) + "/";
	for (const std::string &ex : excluded)
	{
		if (ex.compare(0, abs.size(), abs) == 0)
			return true;
	}
	return false;
}

void Watcher::note(const std::string &rel)
{
	changed.insert(rel);
	lastChange = std::chrono::steady_clock::now();
}

// Watches the folder rel and every folder below it. A folder that appears
// while the game runs may already hold files (copied or unpacked at once):
// with reportFiles they count as changed, as their events came too early.
void Watcher::addTree(const std::string &rel, bool reportFiles)
{
	std::string abs = rel.empty() ? root : join(root, rel);
	int wd = inotify_add_watch(fd, abs.c_str(), FOLDER_EVENTS);
	if (wd < 0)
	{
		// Said once: changes there will not restart the game.
		if (!warned)
			fprintf(stderr, "[watch] cannot watch %s: %s%s\n", abs.c_str(), strerror(errno),
			        errno == ENOSPC ? " (the limit is fs.inotify.max_user_watches)" : "");
		warned = true;
		return;
	}
	dirs[wd] = rel;
	if (!onlyName.empty())
		return;
	DIR *d = opendir(abs.c_str());
	if (d == nullptr)
		return;
	std::vector<std::string> subdirs;
	while (struct dirent *e = readdir(d))
	{
		std::string name = e->d_name;
		if (name == "." || name == ".." || isScratchName(name))
			continue;
		std::string child = join(rel, name);
		if (ignored(child))
			continue;
		struct stat st;
		if (lstat(join(root, child).c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
			subdirs.push_back(child);
		if (reportFiles && !(S_ISDIR(st.st_mode) && leadsToExcluded(child)))
			note(child);
	}
	closedir(d);
	for (const std::string &s : subdirs)
		addTree(s, reportFiles);
}

std::vector<std::string> Watcher::poll(std::chrono::milliseconds settle)
{
	alignas(struct inotify_event) char buf[16384];
	for (;;)
	{
		ssize_t n = read(fd, buf, sizeof(buf));
		if (n <= 0)
			break;
		for (char *p = buf; p < buf + n;)
		{
			const struct inotify_event *ev = (const struct inotify_event *) p;
			p += sizeof(struct inotify_event) + ev->len;
			if (ev->mask & IN_Q_OVERFLOW)
			{
				// Too much at once to know what: a reload is the safe answer.
				overflowed = true;
				lastChange = std::chrono::steady_clock::now();
				continue;
			}
			auto dir = dirs.find(ev->wd);
			if (dir == dirs.end())
				continue;
			if (ev->mask & IN_IGNORED)
			{
				dirs.erase(dir);
				continue;
			}
			if (ev->len == 0)
				continue;
			std::string name = ev->name;
			std::string rel = join(dir->second, name);
			if (isScratchName(name) || ignored(rel))
				continue;
			bool folder = (ev->mask & IN_ISDIR) != 0;
			if (folder && (ev->mask & (IN_CREATE | IN_MOVED_TO)))
				addTree(rel, true);
			if (!(folder && leadsToExcluded(rel)))
				note(rel);
		}
	}

	std::vector<std::string> result;
	if (changed.empty() && !overflowed)
		return result;
	if (std::chrono::steady_clock::now() - lastChange < settle)
		return result;
	result.assign(changed.begin(), changed.end());
	if (overflowed && result.empty())
		result.push_back("(too many changes to list)");
	changed.clear();
	overflowed = false;
	return result;
}

} // automation
} // voze
