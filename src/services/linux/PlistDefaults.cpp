/*
 * Reads the user defaults from a property-list file and replaces that file as a whole. Lookups go
 * from dictionariesAsXml through dictionaryForKey to load, which reads and parses the file anew,
 * so nothing is cached between calls. load and save throw on failure, while dictionaryForKey logs
 * the error and returns null.
 */
#include "services/linux/PlistDefaults.h"

#include "common/Exception.h"
#include "services/linux/Config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{

// User defaults are small; a bigger file is a mistake, not a save.
static const size_t MAX_DEFAULTS_BYTES = 64 * 1024 * 1024;

std::string readFile(const std::string &path, size_t limit)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		throw Exception("cannot open %s: %s", path.c_str(), strerror(errno));
	std::string out;
	char buffer[65536];
	for (;;)
	{
		ssize_t n = read(fd, buffer, sizeof(buffer));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
		{
			// Saved first, because close may change errno before the message is built.
			int e = errno;
			close(fd);
			throw Exception("cannot read %s: %s", path.c_str(), strerror(e));
		}
		if (n == 0)
			break;
		// Checked before appending, so out never grows beyond the limit; a file of exactly limit
		// bytes is accepted.
		if (out.size() + (size_t) n > limit)
		{
			close(fd);
			throw Exception("%s is larger than %zu bytes", path.c_str(), limit);
		}
		out.append(buffer, (size_t) n);
	}
	close(fd);
	return out;
}

void writeFileAtomically(const std::string &path, const std::string &bytes)
{
	// The temporary file lies beside the target because rename cannot cross file systems; the
	// process id keeps two processes from sharing one.
	std::string temp = path + ".tmp" + std::to_string(getpid());
	int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		throw Exception("cannot write %s: %s", temp.c_str(), strerror(errno));
	size_t done = 0;
	while (done < bytes.size())
	{
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
		{
			int e = errno;
			close(fd);
			unlink(temp.c_str());
			throw Exception("cannot write %s: %s", temp.c_str(), strerror(e));
		}
		done += (size_t) n;
	}
	// The data must reach the disk before the rename, or a crash could leave the new name on an
	// incomplete file.
	if (fsync(fd) != 0 || close(fd) != 0)
	{
		unlink(temp.c_str());
		throw Exception("cannot write %s: %s", temp.c_str(), strerror(errno));
	}
	if (rename(temp.c_str(), path.c_str()) != 0)
	{
		int e = errno;
		unlink(temp.c_str());
		throw Exception("cannot replace %s: %s", path.c_str(), strerror(e));
	}
}

Plist PlistDefaults::load(const std::string &path)
{
	struct stat st;
	// Only a missing file counts as empty defaults; after another stat error readFile gets its
	// turn and reports the problem.
	if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
		return Plist(plist_new_dict());
	std::string bytes = readFile(path, MAX_DEFAULTS_BYTES);
	// An empty file is treated like a missing one.
	if (bytes.empty())
		return Plist(plist_new_dict());
	Plist root = plistFromBytes(bytes);
	if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
		throw Exception("%s is not a property list holding a dictionary", path.c_str());
	return root;
}

void PlistDefaults::save(const std::string &path, plist_t dictionary)
{
	// An empty string means that encoding failed; stopping here keeps the old file from being
	// replaced by nothing.
	std::string xml = plistToXml(dictionary);
	if (xml.empty())
		throw Exception("cannot encode the user defaults");
	writeFileAtomically(path, xml);
}

Plist PlistDefaults::dictionaryForKey(const std::string &key)
{
	// Read on every call: the file is small and the command-line tool may
	// have changed it since.
	Plist root;
	try
	{
		root = load(stateDirectory() + "/" + fileName());
	}
	catch (const std::exception &e)
	{
		logLine("-[NSUserDefaults dictionaryForKey:]", e.what());
		return nullptr;
	}
	plist_t value = plist_dict_get_item(root.get(), key.c_str());
	if (value == nullptr || plist_get_node_type(value) != PLIST_DICT)
		return nullptr;
	// The item belongs to root, which is freed on return, so the caller gets a copy of its own.
	return Plist(plist_copy(value));
}

std::string PlistDefaults::dictionariesAsXml(const std::vector<std::string> &keys)
{
	Plist result(plist_new_dict());
	for (const std::string &key : keys)
	{
		Plist dict = dictionaryForKey(key);
		// The result dictionary takes over the node, hence release; keys without a dictionary are
		// left out of the XML.
		if (dict)
			plist_dict_set_item(result.get(), key.c_str(), dict.release());
	}
	return plistToXml(result.get());
}

} // desktop
} // services
} // voze
