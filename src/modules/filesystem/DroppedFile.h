#pragma once

#include "modules/filesystem/File.h"

#include <cstdio>

namespace voze
{
namespace filesystem
{

// A file of the real file system, named by an absolute path: a file handed to
// the application from outside the sandbox (dropped on the window).
class DroppedFile : public File
{
public:
	explicit DroppedFile(const std::string &filename);
	~DroppedFile() override;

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

	using File::read;
	using File::write;

private:
	std::string filename;
	FILE *file;
	Mode mode;
	BufferMode bufferMode;
	int64_t bufferSize;
};

} // filesystem
} // voze
