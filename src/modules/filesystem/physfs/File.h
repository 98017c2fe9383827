#pragma once

#include "modules/filesystem/File.h"

#include <physfs.h>

namespace voze
{
namespace filesystem
{
namespace physfs
{

class Filesystem;

// A file of the sandbox's virtual tree, read through the search path and
// written only below the save directory.
class File : public filesystem::File
{
public:
	// The file keeps the module (and so PhysFS) alive while it exists, so an
	// open handle never outlives the library that owns it.
	File(Filesystem *fs, const std::string &filename);
	~File() override;

	bool open(Mode mode) override;
	bool close() override;
	bool isOpen() const override;
	int64_t getSize() override;
	int64_t read(void *dst, int64_t size) override;
	bool write(const void *data, int64_t size) override;
	bool flush() override;
	bool isEOF() override;
	int64_t tell() override;
	bool seek(uint64_t pos) override;
	bool setBuffer(BufferMode bufmode, int64_t size) override;
	BufferMode getBuffer(int64_t &size) const override;
	Mode getMode() const override;
	const std::string &getFilename() const override;
	std::string getExtension() const override;

	using filesystem::File::read;
	using filesystem::File::write;

private:
	// Opens a partial file beside the target (see Replace.h); throws the
	// open error.
	PHYSFS_File *openReplacement();
	// Closes the partial file and puts it in the target's place.
	bool closeReplacement();

	StrongRef<Filesystem> fs;
	std::string filename;
	PHYSFS_File *file;
	Mode mode;
	BufferMode bufferMode;
	int64_t bufferSize;
	// While open for writing: the real paths of the partial file and of the
	// file it replaces on close.
	std::string partialPath;
	std::string targetPath;
	// A write or flush of the partial file failed: closing discards it, so
	// the old save stays rather than a torn one.
	bool writeFailed;
};

// PhysFS's text for its last error, or null when it reported none.
const char *lastError();

} // physfs
} // filesystem
} // voze
