/*
 * Implements the file interface directly on C stdio, passing the stored path to the system as it
 * stands. open makes the stream that reading, writing and seeking share until close drops it, and
 * mode decides whether read or write may run. Buffer settings outlive the stream: they can be set
 * while the file is closed, and open applies them.
 */
#include "modules/filesystem/DroppedFile.h"
#include "modules/filesystem/FileData.h"

#include "common/Exception.h"

#include <cstring>
#include <sys/stat.h>

namespace voze
{
namespace filesystem
{

DroppedFile::DroppedFile(const std::string &filename)
	: filename(filename)
	, file(nullptr)
	, mode(MODE_CLOSED)
	, bufferMode(BUFFER_NONE)
	, bufferSize(0)
{
}

DroppedFile::~DroppedFile()
{
	if (mode != MODE_CLOSED)
		close();
}

// A missing file throws only for MODE_READ; a failed open for writing or appending returns false.
// Asking for MODE_CLOSED succeeds without closing anything.
bool DroppedFile::open(Mode newMode)
{
	if (newMode == MODE_CLOSED)
		return true;

	if (file != nullptr)
		return false;

	const char *fmode = nullptr;
	switch (newMode)
	{
	case MODE_READ:
		fmode = "rb";
		break;
	case MODE_WRITE:
		fmode = "wb";
		break;
	case MODE_APPEND:
		fmode = "ab";
		break;
	default:
		return false;
	}

	file = fopen(filename.c_str(), fmode);

	if (newMode == MODE_READ && file == nullptr)
		throw Exception("Could not open file %s. Does not exist.", filename.c_str());

	if (file == nullptr)
		return false;

	// Must be set before setBuffer, which touches the stream only when isOpen() sees both mode and
	// file.
	mode = newMode;

	// Comes straight after fopen because setvbuf has to precede any other operation on the stream.
	// If the settings are refused, the file stays open and is recorded as unbuffered.
	if (!setBuffer(bufferMode, bufferSize))
	{
		bufferMode = BUFFER_NONE;
		bufferSize = 0;
	}

	return true;
}

bool DroppedFile::close()
{
	if (file == nullptr || fclose(file) != 0)
	{
		// fclose releases the stream even when flushing failed.
		file = nullptr;
		mode = MODE_CLOSED;
		return false;
	}
	mode = MODE_CLOSED;
	file = nullptr;
	return true;
}

bool DroppedFile::isOpen() const
{
	return mode != MODE_CLOSED && file != nullptr;
}

// Asks by path, so it works on a closed file too. Bytes still in the stream's write buffer are not
// counted until they are flushed.
int64_t DroppedFile::getSize()
{
	struct stat buf;
	if (stat(filename.c_str(), &buf) != 0)
		return -1;
	return (int64_t) buf.st_size;
}

int64_t DroppedFile::read(void *dst, int64_t size)
{
	if (file == nullptr || mode != MODE_READ)
		throw Exception("File is not opened for reading.");
	if (size < 0)
		throw Exception("Invalid read size.");
	return (int64_t) fread(dst, 1, (size_t) size, file);
}

bool DroppedFile::write(const void *data, int64_t size)
{
	if (file == nullptr || (mode != MODE_WRITE && mode != MODE_APPEND))
		throw Exception("File is not opened for writing.");
	if (size < 0)
		throw Exception("Invalid write size.");
	return fwrite(data, 1, (size_t) size, file) == (size_t) size;
}

bool DroppedFile::flush()
{
	if (file == nullptr || (mode != MODE_WRITE && mode != MODE_APPEND))
		throw Exception("File is not opened for writing.");
	return fflush(file) == 0;
}

bool DroppedFile::isEOF()
{
	if (file == nullptr)
		return true;
	// The stream only reports the end after a read has hit it; compare the
	// position with the length so the answer matches the sandbox files.
	if (feof(file))
		return true;
	// After reading exactly 10 bytes of a 10-byte file feof is still false, but 10 >= 10 reports
	// the end. An unknown position or size (-1) counts as not at the end.
	int64_t pos = tell();
	int64_t size = getSize();
	return pos >= 0 && size >= 0 && pos >= size;
}

int64_t DroppedFile::tell()
{
	if (file == nullptr)
		return -1;
	return (int64_t) ftello(file);
}

bool DroppedFile::seek(uint64_t pos)
{
	return file != nullptr && fseeko(file, (off_t) pos, SEEK_SET) == 0;
}

bool DroppedFile::setBuffer(BufferMode bufmode, int64_t size)
{
	if (size < 0)
		return false;

	// Makes getBuffer report 0 for an unbuffered file, whatever size was passed in.
	if (bufmode == BUFFER_NONE)
		size = 0;

	if (isOpen())
	{
		int vbufmode = _IONBF;
		if (bufmode == BUFFER_LINE)
			vbufmode = _IOLBF;
		else if (bufmode == BUFFER_FULL)
			vbufmode = _IOFBF;
		// The null pointer leaves the buffer's memory to the C library, so this class has none to
		// free.
		if (setvbuf(file, nullptr, vbufmode, (size_t) size) != 0)
			return false;
	}

	bufferMode = bufmode;
	bufferSize = size;
	return true;
}

File::BufferMode DroppedFile::getBuffer(int64_t &size) const
{
	size = bufferSize;
	return bufferMode;
}

File::Mode DroppedFile::getMode() const
{
	return mode;
}

const std::string &DroppedFile::getFilename() const
{
	return filename;
}

std::string DroppedFile::getExtension() const
{
	return extensionOf(filename);
}

} // filesystem
} // voze
