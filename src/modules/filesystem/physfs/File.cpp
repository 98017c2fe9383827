/*
 * Wraps one PhysFS handle, with file and mode set together on open and cleared together once a
 * close succeeds. Reading and appending work on the named file itself. Writing goes to a partial
 * file next to the target, and only a close after error-free writes puts it in the target's place.
 * A non-empty partialPath is what sends close() down that second path, and writeFailed carries an
 * earlier error to it.
 */
#include "modules/filesystem/physfs/File.h"
#include "modules/filesystem/physfs/Filesystem.h"
#include "modules/filesystem/physfs/Replace.h"
#include "modules/filesystem/FileData.h"

#include "common/Exception.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace filesystem
{
namespace physfs
{

const char *lastError()
{
	// PhysFS resets its error code when it is read, so a second call in a row returns null. Fetch
	// the text once and keep it.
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
	, writeFailed(false)
{
}

// Closing here also commits a pending replacement, but the result is dropped. A caller that must
// know whether the save succeeded calls close() itself.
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

	// Must come before openReplacement, which builds its real paths from the write directory set
	// here. Reading needs no save directory.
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
		handle = openReplacement();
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

	// Set only now, so each throw above leaves the object closed and open() can be tried again.
	file = handle;
	mode = newMode;
	writeFailed = false;

	// Buffer settings made while closed apply now.
	if (!setBuffer(bufferMode, bufferSize))
	{
		// A refused buffer does not fail the open; the file goes on unbuffered.
		bufferMode = BUFFER_NONE;
		bufferSize = 0;
	}

	return true;
}

PHYSFS_File *File::openReplacement()
{
	const char *writeDir = PHYSFS_getWriteDir();
	if (writeDir == nullptr)
		throw Exception("Could not set write directory.");
	// With write directory /s, the filename "//a//b.txt" gives the name "a/b.txt" and the target
	// "/s/a/b.txt".
	std::string name = normalizePath(filename);
	name.erase(0, name.find_first_not_of('/'));
	std::string target = normalizePath(std::string(writeDir) + "/" + name);

	// Replacing a folder would fail only at the close, after the game wrote
	// everything: refuse it now, as opening it for writing always did.
	struct stat old;
	// Looks at the real path, because a PhysFS lookup could find the same name elsewhere in the
	// search path.
	bool replacesFile = stat(target.c_str(), &old) == 0;
	if (replacesFile && S_ISDIR(old.st_mode))
		throw Exception("Could not open file %s (%s)", filename.c_str(), PHYSFS_getErrorByCode(PHYSFS_ERR_NOT_A_FILE));

	// Keeps the partial file in the target's folder: "a/b.txt" gives the prefix "a/", and "b.txt"
	// gives none.
	size_t slash = name.rfind('/');
	std::string partial = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + newPartialName();
	// Known as live before it exists, so that a start on another thread
	// never takes it for one left by a killed run.
	std::string partialReal = normalizePath(std::string(writeDir) + "/" + partial);
	addLivePartial(partialReal);
	// PhysFS takes the name relative to its write directory, while chmod, unlink and commitPartial
	// get the real path.
	PHYSFS_File *handle = PHYSFS_openWrite(partial.c_str());
	if (handle == nullptr)
	{
		removeLivePartial(partialReal);
		return nullptr;
	}
	partialPath = partialReal;
	targetPath = target;
	// The new save keeps the permissions the player or the game gave the old.
	if (replacesFile && S_ISREG(old.st_mode))
		chmod(partialPath.c_str(), old.st_mode & 07777);
	return handle;
}

bool File::closeReplacement()
{
	if (!PHYSFS_close(file))
	{
		// The handle stays open after a failed close. The mark makes a later close that succeeds
		// discard the partial file.
		writeFailed = true;
		return false;
	}
	mode = MODE_CLOSED;
	file = nullptr;
	// Empties both members, or close() would take a later read or append for a replacement.
	std::string partial, target;
	partial.swap(partialPath);
	target.swap(targetPath);
	bool failed = writeFailed;
	writeFailed = false;
	bool committed = false;
	if (failed)
		unlink(partial.c_str());
	else
	{
		// Asked once: the linked library does not change.
		static const bool synced = physfsSyncsOnClose();
		committed = commitPartial(partial, target, synced).empty();
	}
	// Stays registered until the partial file has been committed or unlinked.
	removeLivePartial(partial);
	return committed;
}

bool File::close()
{
	if (file != nullptr && !partialPath.empty())
		return closeReplacement();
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
		// With no handle yet, open() either throws or sets file, so the next line has a handle to
		// measure.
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

	// Clamps to the whole length, not to what remains: at position 90 of 100 bytes, asking for 50
	// passes 50 on and returns 10. If the length is unknown (-1), ALL ends in the exception below.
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
	// A short write counts as failed, and later good writes do not clear the mark.
	if (written != (PHYSFS_sint64) size)
	{
		writeFailed = true;
		return false;
	}

	// Line buffering: a small write holding a newline goes out now.
	if (bufferMode == BUFFER_LINE && bufferSize > size)
	{
		// With a 512-byte buffer, a 20-byte write is searched for a newline; one of 512 bytes or
		// more is not.
		if (memchr(data, '\n', (size_t) size) != nullptr)
			flush();
	}

	return true;
}

bool File::flush()
{
	if (file == nullptr || (mode != MODE_WRITE && mode != MODE_APPEND))
		throw Exception("File is not opened for writing.");
	// Moves buffered bytes into the open file. During a replacement that is the partial file, so
	// the target stays unchanged until close().
	if (PHYSFS_flush(file) != 0)
		return true;
	writeFailed = true;
	return false;
}

bool File::isEOF()
{
	// A closed file counts as at its end, so a loop reading until EOF stops.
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
		// BUFFER_NONE passes 0 to PhysFS, yet the given size is still stored and getBuffer reports
		// it.
		PHYSFS_uint64 physfsSize = bufmode == BUFFER_NONE ? 0 : (PHYSFS_uint64) size;
		if (!PHYSFS_setBuffer(file, physfsSize))
			return false;
	}

	// Reached only when PhysFS accepted the buffer or the file is closed; a refusal keeps the old
	// pair.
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

// The name as given to the constructor, neither normalized nor replaced by the partial file's
// name.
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
