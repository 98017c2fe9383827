/*
 * Builds whole-block reads and writes on the virtual calls that each kind of file supplies, and
 * maps the mode names to their enum values. The block read opens a closed file itself, works out
 * how much is left, and hands the caller a FileData sized to what was really read.
 */
#include "modules/filesystem/File.h"
#include "modules/filesystem/FileData.h"

#include "common/Exception.h"

#include <algorithm>
#include <cstring>

namespace voze
{
namespace filesystem
{

// Closing is left to the subclasses' destructors, since their part of the object is already gone
// when this one runs.
File::~File()
{
}

FileData *File::read(int64_t size)
{
	bool isopen = isOpen();
	if (!isopen && !open(MODE_READ))
		throw Exception("Could not read file %s.", getFilename().c_str());

	// Closes the file again on every way out when this call opened it.
	struct Closer
	{
		File *file;
		bool active;
		~Closer()
		{
			if (active)
				file->close();
		}
	} closer { this, !isopen };

	int64_t max = getSize();
	int64_t cur = tell();
	// With ALL, an unknown length (-1) ends in the throw below.
	if (size == ALL)
		size = max;
	if (size < 0)
		throw Exception("Invalid read size.");

	// Clamp the position to the file and the size to what is left after it.
	cur = std::min(std::max<int64_t>(cur, 0), std::max<int64_t>(max, 0));
	// With 100 bytes in the file and the position at 30, ALL starts as 100 and becomes 70. At the
	// end it becomes 0, which yields an empty FileData, not an error.
	if (max >= 0 && size > max - cur)
		size = max - cur;

	StrongRef<FileData> data(new FileData((uint64_t) size, getFilename()), StrongRef<FileData>::ACQUIRE);
	int64_t bytesRead = read(data->getData(), size);

	if (bytesRead < 0 || (bytesRead == 0 && bytesRead != size))
		throw Exception("Could not read from file.");

	if (bytesRead < size)
	{
		// A FileData's size is fixed when it is made, so a short read needs a second, smaller
		// block.
		FileData *exact = new FileData((uint64_t) bytesRead, getFilename());
		memcpy(exact->getData(), data->getData(), (size_t) bytesRead);
		return exact;
	}

	FileData *result = data.get();
	// Gives the caller a reference that survives data dropping its own on return.
	result->retain();
	return result;
}

bool File::write(const Data *data, int64_t size)
{
	int64_t available = (int64_t) data->getSize();
	// Other negative sizes pass through, and the raw write has to reject them.
	if (size == ALL || size > available)
		size = available;
	return write(data->getData(), size);
}

static const StringMap<File::Mode, File::MODE_MAX_ENUM>::Entry modeEntries[] = {
	{ "c", File::MODE_CLOSED },
	{ "r", File::MODE_READ },
	{ "w", File::MODE_WRITE },
	{ "a", File::MODE_APPEND },
};
static const StringMap<File::Mode, File::MODE_MAX_ENUM> modes(modeEntries);

static const StringMap<File::BufferMode, File::BUFFER_MAX_ENUM>::Entry bufferModeEntries[] = {
	{ "none", File::BUFFER_NONE },
	{ "line", File::BUFFER_LINE },
	{ "full", File::BUFFER_FULL },
};
static const StringMap<File::BufferMode, File::BUFFER_MAX_ENUM> bufferModes(bufferModeEntries);

bool File::getConstant(const char *in, Mode &out)
{
	return modes.find(in, out);
}

bool File::getConstant(Mode in, const char *&out)
{
	return modes.find(in, out);
}

bool File::getConstant(const char *in, BufferMode &out)
{
	return bufferModes.find(in, out);
}

bool File::getConstant(BufferMode in, const char *&out)
{
	return bufferModes.find(in, out);
}

} // filesystem
} // voze
