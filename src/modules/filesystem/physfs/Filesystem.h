#pragma once

#include "modules/filesystem/Filesystem.h"

#include <string>
#include <vector>

namespace voze
{
namespace filesystem
{
namespace physfs
{

class Filesystem : public filesystem::Filesystem
{
public:
	Filesystem();
	~Filesystem() override;

	const char *getName() const override { return "voze.filesystem.physfs"; }

	void init(const char *arg0) override;

	void setFused(bool fused) override;
	bool isFused() const override;

	bool setupWriteDirectory() override;

	bool setIdentity(const char *ident, bool appendToPath) override;
	const char *getIdentity() const override;

	bool setSource(const char *source) override;
	const char *getSource() const override;

	bool mount(const char *archive, const char *mountpoint, bool appendToPath) override;
	bool unmount(const char *archive) override;

	filesystem::File *newFile(const char *filename) override;
	FileData *newFileData(const void *data, size_t size, const char *filename) const override;
	FileData *newFileData(const char *b64, size_t b64len, const char *filename) const override;

	std::string getWorkingDirectory() override;
	std::string getUserDirectory() override;
	std::string getAppdataDirectory() override;
	std::string getSaveDirectory() override;
	std::string getSourceBaseDirectory() const override;
	std::string getRealDirectory(const char *filename) const override;

	bool exists(const char *filename) const override;
	bool isDirectory(const char *filename) const override;
	bool isFile(const char *filename) const override;
	bool isSymlink(const char *filename) const override;

	bool createDirectory(const char *dir) override;
	bool remove(const char *file) override;

	FileData *read(const char *filename, int64_t size = File::ALL) override;
	bool readInPlace(const char *filename, int64_t size, const std::function<void(const char *, size_t)> &use) override;
	bool isInWritableArea(const char *filename) override;
	void write(const char *filename, const void *data, int64_t size) override;
	void append(const char *filename, const void *data, int64_t size) override;

	void getDirectoryItems(const char *dir, std::vector<std::string> &items) override;

	int64_t getLastModified(const char *filename) const override;
	int64_t getSize(const char *filename) override;

	void setSymlinksEnabled(bool enable) override;
	bool areSymlinksEnabled() const override;

	std::vector<std::string> &getRequirePath() override;

	void allowMountingForPath(const std::string &path) override;

private:
	// Back to the state of a new instance, with PhysFS still initialised.
	void resetTree();
	std::string plainRealDirectory(const char *filename) const;
	void moveOldSaves(const std::string &oldDir);
	// The real path that mount and unmount use for archive, or "" when the
	// sandbox refuses it.
	std::string resolveMountPath(const char *archive, bool guardSource) const;

	void writeFile(const char *filename, const void *data, int64_t size, File::Mode mode);

	bool fused;
	bool fusedLocked;

	std::string cachedCwd;

	std::string identity;
	std::string saveDirRelative;
	std::string saveDirFull;
	// Where the save directory sits in the search path: the flag given to
	// setIdentity, also used when the first write creates and mounts it.
	bool saveDirAppended;
	// Set once the save directory is the write directory.
	bool writeDirReady;

	std::string sourcePath;

	std::string cachedAppdata;
	std::string cachedUserDir;

	std::vector<std::string> mountWhitelist;
	std::vector<std::string> searchTemplates;
};

// Whether a name of the virtual tree stays inside it: no "." or ".."
// component anywhere.
bool isSandboxPath(const char *name);

// Collapses each run of '/' into one.
std::string normalizePath(const std::string &path);

} // physfs
} // filesystem
} // voze
