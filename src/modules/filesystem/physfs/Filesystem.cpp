#include "modules/filesystem/physfs/Filesystem.h"
#include "modules/filesystem/physfs/File.h"
#include "modules/filesystem/physfs/Replace.h"
#include "modules/filesystem/b64.h"

#include "common/Exception.h"
#include "host/host.h"

#include <physfs.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace filesystem
{
namespace physfs
{

std::string normalizePath(const std::string &path)
{
	std::string out;
	out.reserve(path.size());
	for (char c : path)
	{
		if (c == '/' && !out.empty() && out.back() == '/')
			continue;
		out.push_back(c);
	}
	return out;
}

bool isSandboxPath(const char *name)
{
	if (name == nullptr)
		return false;
	// PhysFS refuses "." and ".." before a separator but lets a final one
	// through ("saves/.." names the folder above saves, and remove() would
	// then act on it), so every component is checked here.
	const char *p = name;
	while (true)
	{
		const char *end = p;
		while (*end != '\0' && *end != '/')
			end++;
		size_t len = (size_t) (end - p);
		if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.'))
			return false;
		// A save being replaced is not there until it replaced its target.
		if (isPartialName(p, len))
			return false;
		if (*end == '\0')
			return true;
		p = end + 1;
	}
}

static bool startsWith(const std::string &s, const std::string &prefix)
{
	return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether path is dir itself or lies below it.
static bool isInside(const std::string &path, const std::string &dir)
{
	if (!startsWith(path, dir))
		return false;
	return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

// An identity names a folder below the application-data directory: one or
// more components separated by "/", none empty, "." or "..", no backslash,
// not absolute. A fused game's identity must not be a folder the runtime
// uses there itself (the saves of unfused games, the services' data).
static bool isValidIdentity(const char *ident, bool fused)
{
	if (ident == nullptr || ident[0] == '\0' || strchr(ident, '\\') != nullptr)
		return false;
	std::string first;
	const char *p = ident;
	while (true)
	{
		const char *end = strchr(p, '/');
		size_t len = end != nullptr ? (size_t) (end - p) : strlen(p);
		std::string part(p, len);
		if (part.empty() || part == "." || part == "..")
			return false;
		if (first.empty())
			first = part;
		if (end == nullptr)
			break;
		p = end + 1;
	}
	return !fused || (first != "ZODE" && first != "services");
}

Filesystem::Filesystem()
	: fused(false)
	, fusedLocked(false)
	, saveDirAppended(false)
	, writeDirReady(false)
	, searchTemplates({ "?.lua", "?/init.lua" })
{
}

Filesystem::~Filesystem()
{
	if (PHYSFS_isInit())
		PHYSFS_deinit();
}

void Filesystem::init(const char *arg0)
{
	if (PHYSFS_isInit())
		// The instance outlived the last run: a worker of that run still
		// holds the module. The new run starts from an empty tree all the
		// same; files the worker has open stay valid.
		resetTree();
	else if (!PHYSFS_init(arg0))
	{
		const char *err = lastError();
		throw Exception("%s", err != nullptr ? err : "unknown error");
	}
	writeDirReady = false;
	// Symbolic links are followed (games may ship them).
	setSymlinksEnabled(true);
}

void Filesystem::resetTree()
{
	if (char **paths = PHYSFS_getSearchPath())
	{
		std::vector<std::string> mounted;
		for (char **p = paths; *p != nullptr; p++)
			mounted.push_back(*p);
		PHYSFS_freeList(paths);
		for (const std::string &m : mounted)
			PHYSFS_unmount(m.c_str());
	}
	PHYSFS_setWriteDir(nullptr);
	fused = false;
	fusedLocked = false;
	identity.clear();
	saveDirRelative.clear();
	saveDirFull.clear();
	saveDirAppended = false;
	sourcePath.clear();
	mountWhitelist.clear();
	searchTemplates = { "?.lua", "?/init.lua" };
}

void Filesystem::setFused(bool fused)
{
	if (fusedLocked)
		return;
	this->fused = fused;
	fusedLocked = true;
}

bool Filesystem::isFused() const
{
	return fusedLocked && fused;
}

bool Filesystem::setupWriteDirectory()
{
	if (!PHYSFS_isInit())
		return false;

	if (writeDirReady && PHYSFS_getWriteDir() != nullptr)
		return true;

	if (identity.empty() || saveDirFull.empty() || saveDirRelative.empty())
		return false;

	size_t sep = saveDirFull.find_first_of("/\\");
	if (sep == std::string::npos)
		return false;
	std::string root = saveDirFull.substr(0, sep + 1);
	std::string rest = saveDirFull.substr(sep + 1);

	// Create the save path below the home directory rather than from the
	// file-system root, where the leading parts are not ours to write.
	std::string user = getUserDirectory();
	if (!user.empty() && isInside(saveDirFull, user))
	{
		root = user;
		rest = saveDirFull.substr(user.size());
		rest.erase(0, rest.find_first_not_of('/'));
	}

	if (!PHYSFS_setWriteDir(root.c_str()))
		return false;

	// Another thread or process may be making the same parents at this
	// moment (the services keep their state beside the saves); PhysFS then
	// fails on a folder that appeared after it looked. Looking again finds it.
	bool made = rest.empty();
	for (int attempt = 0; !made && attempt < 3; attempt++)
		made = PHYSFS_mkdir(rest.c_str()) != 0;
	if (!made)
	{
		PHYSFS_setWriteDir(nullptr);
		return false;
	}

	if (!PHYSFS_setWriteDir(saveDirFull.c_str()))
		return false;

	// The new directory takes the place in the search path that setIdentity
	// asked for.
	if (!PHYSFS_mount(saveDirFull.c_str(), nullptr, saveDirAppended ? 1 : 0))
	{
		PHYSFS_setWriteDir(nullptr);
		return false;
	}

	writeDirReady = true;
	return true;
}

bool Filesystem::setIdentity(const char *ident, bool appendToPath)
{
	if (!PHYSFS_isInit())
		return false;

	// The identity becomes one folder name; anything that would put the save
	// directory elsewhere (or share the folder of all identities) is refused.
	if (!isValidIdentity(ident, fused))
		return false;

	std::string appdata = getAppdataDirectory();
	if (appdata.empty())
		return false;

	std::string old = saveDirFull;

	identity = ident;
	saveDirRelative = std::string("ZODE/") + identity;
	saveDirFull = normalizePath(appdata + "/" + (fused ? identity : saveDirRelative));
	saveDirAppended = appendToPath;

	if (!fused)
		moveOldSaves(normalizePath(host::getAppdataDirectory() + "/" + saveDirRelative));

	// Saves a killed run was replacing leave their partial files behind.
	removeStalePartials(saveDirFull);

	if (!old.empty())
		PHYSFS_unmount(old.c_str());

	// Fails quietly while the directory does not exist yet; the first write
	// creates and mounts it.
	PHYSFS_mount(saveDirFull.c_str(), nullptr, appendToPath ? 1 : 0);

	PHYSFS_setWriteDir(nullptr);
	writeDirReady = false;

	return true;
}

void Filesystem::moveOldSaves(const std::string &oldDir)
{
	// Unfused games kept their saves in $XDG_DATA_HOME/ZODE/<identity>
	// before the runtime had a folder of its own there. That folder is
	// ours, so its saves move over once, when the new place is still free.
	struct stat st;
	if (oldDir == saveDirFull || stat(saveDirFull.c_str(), &st) == 0 || stat(oldDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return;
	size_t slash = saveDirFull.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return;
	// Create the parents of the new place, one level at a time.
	std::string parent = saveDirFull.substr(0, slash);
	for (size_t i = 1; i <= parent.size(); i++)
		if (i == parent.size() || parent[i] == '/')
			mkdir(parent.substr(0, i).c_str(), 0755);
	if (rename(oldDir.c_str(), saveDirFull.c_str()) != 0)
		fprintf(stderr, "voze: could not move the saves in %s to %s (%s)\n", oldDir.c_str(), saveDirFull.c_str(), strerror(errno));
}

const char *Filesystem::getIdentity() const
{
	return identity.c_str();
}

// True for a file that no archiver PhysFS has could open: one starting as
// an ELF executable (so none of the archives known by their first bytes),
// without an ISO 9660 or VDF signature where those sit, and with no zip
// end record in the last 64 KB (so not an executable with a game appended).
// Trying the runtime's own executable as a game costs PhysFS some 550 seeks
// and reads of its tail; this answers the same in four reads. Anything in
// doubt is left to PhysFS.
static bool cannotBeArchive(const char *path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	bool cannot = false;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
	{
		const off_t size = st.st_size;
		unsigned char head[4];
		char sig[16];
		// The zip end record: 22 bytes and a comment of at most 65,535.
		const off_t tailSize = std::min<off_t>(size, 22 + 65535);
		std::unique_ptr<unsigned char[]> tail(new (std::nothrow) unsigned char[tailSize]);
		auto has = [&](off_t at, const char *what, size_t n) {
			ssize_t got = pread(fd, sig, n, at);
			return got == (ssize_t) n && memcmp(sig, what, n) == 0;
		};
		cannot = tail != nullptr && pread(fd, head, 4, 0) == 4 && memcmp(head, "\x7f" "ELF", 4) == 0
		         && !has(32769, "CD001", 5) && !has(256, "PSVDSC_V2.00", 12)
		         && pread(fd, tail.get(), tailSize, size - tailSize) == (ssize_t) tailSize;
		for (off_t i = 0; cannot && i + 4 <= tailSize; i++)
			if (memcmp(tail.get() + i, "PK\x05\x06", 4) == 0)
				cannot = false;
	}
	close(fd);
	return cannot;
}

bool Filesystem::setSource(const char *source)
{
	if (!PHYSFS_isInit())
		return false;

	if (!sourcePath.empty())
		return false;

	if (source == nullptr || source[0] == '\0' || cannotBeArchive(source) || !PHYSFS_mount(source, nullptr, 1))
		return false;

	sourcePath = source;
	return true;
}

const char *Filesystem::getSource() const
{
	return sourcePath.c_str();
}

std::string Filesystem::resolveMountPath(const char *archive, bool guardSource) const
{
	std::string path = archive;

	if (std::find(mountWhitelist.begin(), mountWhitelist.end(), path) != mountWhitelist.end())
		return path;

	if (isFused() && !path.empty() && path == getSourceBaseDirectory())
		return path;

	// Everything else must name something inside the sandbox.
	if (path.empty() || path.find("..") != std::string::npos || path[0] == '/' || path.find('\\') != std::string::npos)
		return std::string();

	const char *realDir = PHYSFS_getRealDir(archive);
	if (realDir == nullptr)
		return std::string();

	// Nothing inside the game source may be mounted.
	if (guardSource && !sourcePath.empty() && startsWith(realDir, sourcePath))
		return std::string();

	return std::string(realDir) + "/" + path;
}

bool Filesystem::mount(const char *archive, const char *mountpoint, bool appendToPath)
{
	if (!PHYSFS_isInit() || archive == nullptr)
		return false;

	std::string realPath = resolveMountPath(archive, true);
	if (realPath.empty())
		return false;

	return PHYSFS_mount(realPath.c_str(), mountpoint, appendToPath ? 1 : 0) != 0;
}

bool Filesystem::unmount(const char *archive)
{
	if (!PHYSFS_isInit() || archive == nullptr)
		return false;

	std::string realPath = resolveMountPath(archive, false);
	if (realPath.empty() || PHYSFS_getMountPoint(realPath.c_str()) == nullptr)
		return false;

	return PHYSFS_unmount(realPath.c_str()) != 0;
}

filesystem::File *Filesystem::newFile(const char *filename)
{
	return new File(this, filename);
}

FileData *Filesystem::newFileData(const void *data, size_t size, const char *filename) const
{
	FileData *fd = new FileData(size, filename);
	if (size > 0)
		memcpy(fd->getData(), data, size);
	return fd;
}

FileData *Filesystem::newFileData(const char *b64, size_t b64len, const char *filename) const
{
	size_t size = b64_decoded_size(b64, b64len);
	FileData *fd = new FileData(size, filename);
	b64_decode(b64, b64len, (char *) fd->getData());
	return fd;
}

std::string Filesystem::getWorkingDirectory()
{
	if (cachedCwd.empty())
	{
		char *cwd = getcwd(nullptr, 0);
		if (cwd != nullptr)
		{
			cachedCwd = cwd;
			free(cwd);
		}
	}
	return cachedCwd;
}

std::string Filesystem::getUserDirectory()
{
	if (cachedUserDir.empty())
		cachedUserDir = normalizePath(host::getHomeDirectory());
	return cachedUserDir;
}

std::string Filesystem::getAppdataDirectory()
{
	if (cachedAppdata.empty())
		cachedAppdata = normalizePath(host::getAppdataDirectory() + "/voze");
	return cachedAppdata;
}

std::string Filesystem::getSaveDirectory()
{
	return saveDirFull;
}

std::string Filesystem::getSourceBaseDirectory() const
{
	size_t len = sourcePath.length();
	if (len < 2)
		return std::string();

	// The separator before the last character, so "/a/b/" gives "/a".
	size_t pos = sourcePath.rfind('/', len - 2);
	if (pos == std::string::npos)
		return std::string();
	if (pos == 0)
		return "/";
	return sourcePath.substr(0, pos);
}

std::string Filesystem::getRealDirectory(const char *filename) const
{
	if (!PHYSFS_isInit())
		throw Exception("PhysFS is not initialized.");

	const char *dir = isSandboxPath(filename) ? PHYSFS_getRealDir(filename) : nullptr;
	if (dir == nullptr)
		throw Exception("File does not exist.");

	return dir;
}

bool Filesystem::exists(const char *filename) const
{
	return PHYSFS_isInit() && isSandboxPath(filename) && PHYSFS_exists(filename) != 0;
}

// The status of a sandbox path; false when it has none.
static bool statPath(const char *filename, PHYSFS_Stat &stat)
{
	return PHYSFS_isInit() && isSandboxPath(filename) && PHYSFS_stat(filename, &stat) != 0;
}

bool Filesystem::isDirectory(const char *filename) const
{
	PHYSFS_Stat stat;
	return statPath(filename, stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool Filesystem::isFile(const char *filename) const
{
	return exists(filename) && !isDirectory(filename);
}

bool Filesystem::isSymlink(const char *filename) const
{
	PHYSFS_Stat stat;
	return statPath(filename, stat) && stat.filetype == PHYSFS_FILETYPE_SYMLINK;
}

bool Filesystem::createDirectory(const char *dir)
{
	if (!isSandboxPath(dir) || !setupWriteDirectory())
		return false;
	return PHYSFS_mkdir(dir) != 0;
}

bool Filesystem::remove(const char *file)
{
	if (!isSandboxPath(file) || !setupWriteDirectory())
		return false;
	return PHYSFS_delete(file) != 0;
}

FileData *Filesystem::read(const char *filename, int64_t size)
{
	StrongRef<filesystem::File> file(newFile(filename), StrongRef<filesystem::File>::ACQUIRE);
	return file->read(size);
}

// The real folder that provides a sandbox name, when it is a plain folder of
// the operating system; "" otherwise (archives, missing files).
std::string Filesystem::plainRealDirectory(const char *filename) const
{
	if (!PHYSFS_isInit() || !isSandboxPath(filename))
		return std::string();
	const char *realDir = PHYSFS_getRealDir(filename);
	if (realDir == nullptr || !isRealDirectory(realDir))
		return std::string();
	return realDir;
}

bool Filesystem::isInWritableArea(const char *filename)
{
	if (!PHYSFS_isInit() || !isSandboxPath(filename))
		return false;
	const char *realDir = PHYSFS_getRealDir(filename);
	if (realDir == nullptr)
		return false;
	// Mounted archives and folders found below the save area count as its
	// own: their real path starts there too.
	std::string appdata = getAppdataDirectory();
	return (!saveDirFull.empty() && isInside(realDir, saveDirFull)) || (!appdata.empty() && isInside(realDir, appdata));
}

bool Filesystem::readInPlace(const char *filename, int64_t size, const std::function<void(const char *, size_t)> &use)
{
	// Files in plain folders (the game folder, the save directory) are read
	// with one read(2) into a buffer of their size, without PhysFS's own
	// buffering and chunking. A plain read rather than a mapping: a file
	// that is cut short while it is read (a worker or an editor rewriting
	// it) then only yields fewer bytes, where a mapping would fault.
	if (size < File::ALL || !areSymlinksEnabled())
		return false;

	std::string dir = plainRealDirectory(filename);
	if (dir.empty())
		return false;

	// The name below that folder: without leading separators and without the
	// folder's mount point.
	std::string rel = normalizePath(filename);
	rel.erase(0, rel.find_first_not_of('/'));
	const char *mp = PHYSFS_getMountPoint(dir.c_str());
	std::string mountpoint = mp != nullptr ? mp : "/";
	mountpoint.erase(0, mountpoint.find_first_not_of('/'));
	if (!mountpoint.empty())
	{
		if (!startsWith(rel, mountpoint))
			return false;
		rel.erase(0, mountpoint.size());
	}

	std::string path = dir + "/" + rel;
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct Closer
	{
		int fd;
		~Closer() { ::close(fd); }
	} closer { fd };

	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
		return false;

	uint64_t length = (uint64_t) st.st_size;
	if (size != File::ALL && (uint64_t) size < length)
		length = (uint64_t) size;
	if (length > (uint64_t) SIZE_MAX / 2)
		throw Exception("File is too large to read: %s", filename);

	// Not zero-filled: every byte handed on was read.
	std::unique_ptr<char[]> buffer(length > 0 ? new (std::nothrow) char[(size_t) length] : nullptr);
	if (length > 0 && buffer == nullptr)
		throw Exception("Not enough memory to read %s.", filename);

	size_t got = 0;
	while (got < (size_t) length)
	{
		ssize_t n = ::read(fd, buffer.get() + got, (size_t) length - got);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			throw Exception("Could not read file %s (%s)", filename, strerror(errno));
		if (n == 0)
			break; // cut short since fstat: what is there is the file now
		got += (size_t) n;
	}

	use(got > 0 ? buffer.get() : "", got);
	return true;
}

void Filesystem::writeFile(const char *filename, const void *data, int64_t size, File::Mode mode)
{
	StrongRef<filesystem::File> file(newFile(filename), StrongRef<filesystem::File>::ACQUIRE);
	file->open(mode);
	// Closing flushes what PhysFS still buffers; a failure there loses data
	// as surely as a short write.
	bool written = file->write(data, size);
	if (!file->close() || !written)
		throw Exception("Data could not be written.");
}

void Filesystem::write(const char *filename, const void *data, int64_t size)
{
	writeFile(filename, data, size, File::MODE_WRITE);
}

void Filesystem::append(const char *filename, const void *data, int64_t size)
{
	writeFile(filename, data, size, File::MODE_APPEND);
}

void Filesystem::getDirectoryItems(const char *dir, std::vector<std::string> &items)
{
	if (!PHYSFS_isInit() || !isSandboxPath(dir))
		return;

	char **list = PHYSFS_enumerateFiles(dir);
	if (list == nullptr)
		return;
	for (char **i = list; *i != nullptr; i++)
		if (!isPartialName(*i, strlen(*i)))
			items.push_back(*i);
	PHYSFS_freeList(list);
}

int64_t Filesystem::getLastModified(const char *filename) const
{
	PHYSFS_Stat stat;
	if (!statPath(filename, stat) || stat.modtime == -1)
		throw Exception("Could not determine file modification date.");
	return (int64_t) stat.modtime;
}

int64_t Filesystem::getSize(const char *filename)
{
	StrongRef<filesystem::File> file(newFile(filename), StrongRef<filesystem::File>::ACQUIRE);
	return file->getSize();
}

void Filesystem::setSymlinksEnabled(bool enable)
{
	if (!PHYSFS_isInit())
		return;
	PHYSFS_permitSymbolicLinks(enable ? 1 : 0);
}

bool Filesystem::areSymlinksEnabled() const
{
	return PHYSFS_isInit() && PHYSFS_symbolicLinksPermitted() != 0;
}

std::vector<std::string> &Filesystem::getRequirePath()
{
	return searchTemplates;
}

void Filesystem::allowMountingForPath(const std::string &path)
{
	if (std::find(mountWhitelist.begin(), mountWhitelist.end(), path) == mountWhitelist.end())
		mountWhitelist.push_back(path);
}

} // physfs
} // filesystem
} // voze
