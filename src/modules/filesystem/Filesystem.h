#pragma once

#include "common/Module.h"
#include "modules/filesystem/File.h"
#include "modules/filesystem/FileData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace voze
{
namespace filesystem
{

// The sandboxed file system: a search path of mounted directories and
// archives forming one tree of '/'-separated relative names, and one write
// directory, the game's save directory.
class Filesystem : public Module
{
public:
	~Filesystem() override;

	ModuleType getModuleType() const override { return M_FILESYSTEM; }

	virtual void init(const char *arg0) = 0;

	virtual void setFused(bool fused) = 0;
	virtual bool isFused() const = 0;

	// Makes the save directory the write directory, creating it on first use.
	virtual bool setupWriteDirectory() = 0;

	// Kept for games that set it; it changes nothing on this platform.
	virtual void setAndroidSaveExternal(bool useExternal);
	virtual bool isAndroidSaveExternal() const;

	virtual bool setIdentity(const char *ident, bool appendToPath) = 0;
	virtual const char *getIdentity() const = 0;

	virtual bool setSource(const char *source) = 0;
	virtual const char *getSource() const = 0;

	virtual bool mount(const char *archive, const char *mountpoint, bool appendToPath) = 0;
	virtual bool unmount(const char *archive) = 0;

	// A new closed file; the caller owns its one reference.
	virtual File *newFile(const char *filename) = 0;
	// A FileData holding a copy of the bytes.
	virtual FileData *newFileData(const void *data, size_t size, const char *filename) const = 0;
	// A FileData holding the bytes the Base64 text decodes to.
	virtual FileData *newFileData(const char *b64, size_t b64len, const char *filename) const = 0;

	virtual std::string getWorkingDirectory() = 0;
	virtual std::string getUserDirectory() = 0;
	virtual std::string getAppdataDirectory() = 0;
	virtual std::string getSaveDirectory() = 0;
	virtual std::string getSourceBaseDirectory() const = 0;
	// Throws when no search-path entry provides the file.
	virtual std::string getRealDirectory(const char *filename) const = 0;

	virtual bool exists(const char *filename) const = 0;
	virtual bool isDirectory(const char *filename) const = 0;
	virtual bool isFile(const char *filename) const = 0;
	virtual bool isSymlink(const char *filename) const = 0;

	virtual bool createDirectory(const char *dir) = 0;
	virtual bool remove(const char *file) = 0;

	// The file's contents; the caller owns the FileData's one reference.
	virtual FileData *read(const char *filename, int64_t size = File::ALL) = 0;
	// Hands use() up to size bytes (File::ALL: all) of the file read straight
	// from the operating system when the backend can; the bytes are valid
	// only during the call. Returns false, having called nothing, when it
	// cannot: the caller then reads normally. Throws on read errors.
	virtual bool readInPlace(const char *filename, int64_t size, const std::function<void(const char *, size_t)> &use);

	// Whether the file comes from the area the game writes (its save
	// directory and what was mounted from there): data, never trusted code.
	virtual bool isInWritableArea(const char *filename);

	virtual void write(const char *filename, const void *data, int64_t size) = 0;
	virtual void append(const char *filename, const void *data, int64_t size) = 0;

	virtual void getDirectoryItems(const char *dir, std::vector<std::string> &items) = 0;

	virtual int64_t getLastModified(const char *filename) const = 0;
	virtual int64_t getSize(const char *filename) = 0;

	virtual void setSymlinksEnabled(bool enable) = 0;
	virtual bool areSymlinksEnabled() const = 0;

	// The templates the Lua searcher tries, in order ("?" stands for the name).
	virtual std::vector<std::string> &getRequirePath() = 0;

	// Lets mount use this absolute path although it lies outside the sandbox
	// (files and folders handed to the application from outside).
	virtual void allowMountingForPath(const std::string &path) = 0;

	// Whether the operating system has a directory at this real path.
	virtual bool isRealDirectory(const std::string &path) const;

	virtual std::string getExecutablePath() const;

private:
	bool saveExternal = false;
};

} // filesystem
} // voze
