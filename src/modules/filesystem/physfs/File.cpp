#include "modules/filesystem/physfs/File.h"
#include "modules/filesystem/physfs/Filesystem.h"
#include "modules/filesystem/FileData.h"

#include "common/Exception.h"

#include <cstring>

namespace voze
{
namespace filesystem
{
namespace physfs
{

const char *lastError()
{
	PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
	if (code == PHYSFS_ERR_OK)
		return nullptr;
	return PHYSFS_getErrorByCode(code);
}

File::File(Filesystem *fs, const std::string &filename)
	: fs(fs)
	, filename(filename)
	, file(nullptr)
	, mode(MODE_CLOSED)
	, bufferMode(BUFFER_NONE)
	, bufferSize(0)
{
}

File::~File()
{
	if (mode != MODE_CLOSED)
		close();
}

bool File::open(Mode newMode)
{
	if (newMode == MODE_CLOSED)
		return true;

	if (!PHYSFS_isInit())
		throw Exception("PhysFS is not initialized.");

	if (file != nullptr)
		return false;

	if (!isSandboxPath(filename.c_str()))
		throw Exception("Could not open file %s (%s)", filename.c_str(), PHYSFS_getErrorByCode(PHYSFS_ERR_BAD_FILENAME));

	if ((newMode == MODE_APPEND || newMode == MODE_WRITE) && (fs.get() == nullptr || !fs->setupWriteDirectory()))
		throw Exception("Could not set write directory.");

	PHYSFS_File *handle = nullptr;
	switch (newMode)
	{
	case MODE_APPEND:
		handle = PHYSFS_openAppend(filename.c_str());
		break;
	case MODE_READ:
		handle = PHYSFS_openRead(filename.c_str());
		// Only a failed open asks whether the file is there at all (for the
		// message): asking first would look the path up twice more on every
		// open that succeeds.
		if (handle == nullptr && !PHYSFS_exists(filename.c_str()))
			throw Exception("Could not open file %s. Does not exist.", filename.c_str());
		break;
	case MODE_WRITE:
		handle = PHYSFS_openWrite(filename.c_str());
		break;
	default:
		break;
	}

	if (handle == nullptr)
	{
		const char *err = lastError();
		if (err == nullptr)
			err = "unknown error";
		throw Exception("Could not open file %s (%s)", filename.c_str(), err);
	}

	file = handle;
	mode = newMode;

	// Buffer settings made while closed apply now.
	if (!setBuffer(bufferMode, bufferSize))
	{
		bufferMode = BUFFER_NONE;
		bufferSize = 0;
	}

	return true;
}

bool File::close()
{
	if (file == nullptr || !PHYSFS_close(file))
		return false;
	mode = MODE_CLOSED;
	file = nullptr;
	return true;
}

bool File::isOpen() const
{
	return mode != MODE_CLOSED && file != nullptr;
}

int64_t File::getSize()
{
	if (file == nullptr)
	{
		open(MODE_READ);
		int64_t size = (int64_t) PHYSFS_fileLength(file);
		close();
		return size;
	}
	return (int64_t) PHYSFS_fileLength(file);
}

int64_t File::read(void *dst, int64_t size)
{
	if (file == nullptr || mode != MODE_READ)
		throw Exception("File is not opened for reading.");

	int64_t max = (int64_t) PHYSFS_fileLength(file);
	if (size == ALL || (max >= 0 && size > max))
		size = max;
	if (size < 0)
		throw Exception("Invalid read size.");

	return (int64_t) PHYSFS_readBytes(file, dst, (PHYSFS_uint64) size);
}

bool File::write(const void *data, int64_t size)
{
	if (file == nullptr || (mode != MODE_WRITE && mode != MODE_APPEND))
		throw Exception("File is not opened for writing.");
	if (size < 0)
		throw Exception("Invalid write size.");

	PHYSFS_sint64 written = PHYSFS_writeBytes(file, data, (PHYSFS_uint64) size);
	if (written != (PHYSFS_sint64) size)
		return false;

	// Line buffering: a small write holding a newline goes out now.
	if (bufferMode == BUFFER_LINE && bufferSize > size)
	{
		if (memchr(data, '\n', (size_t) size) != nullptr)
			flush();
	}

	return true;
}

bool File::flush()
{
	if (file == nullptr || (mode != MODE_WRITE && mode != MODE_APPEND))
		throw Exception("File is not opened for writing.");
	return PHYSFS_flush(file) != 0;
}

bool File::isEOF()
{
	return file == nullptr || PHYSFS_eof(file);
}

int64_t File::tell()
{
	if (file == nullptr)
		return -1;
	return (int64_t) PHYSFS_tell(file);
}

bool File::seek(uint64_t pos)
{
	return file != nullptr && PHYSFS_seek(file, (PHYSFS_uint64) pos) != 0;
}

bool File::setBuffer(BufferMode bufmode, int64_t size)
{
	if (size < 0)
		return false;

	if (isOpen())
	{
		PHYSFS_uint64 physfsSize = bufmode == BUFFER_NONE ? 0 : (PHYSFS_uint64) size;
		if (!PHYSFS_setBuffer(file, physfsSize))
			return false;
	}

	bufferMode = bufmode;
	bufferSize = size;
	return true;
}

File::BufferMode File::getBuffer(int64_t &size) const
{
	size = bufferSize;
	return bufferMode;
}

File::Mode File::getMode() const
{
	return mode;
}

const std::string &File::getFilename() const
{
	return filename;
}

std::string File::getExtension() const
{
	return extensionOf(filename);
}

} // physfs
} // filesystem
} // voze
