/*
 * Holds a file's bytes in a block allocated once and freed with the object, together with the
 * extension cut from its name.
 */
#include "modules/filesystem/FileData.h"

#include "common/Exception.h"

#include <limits>
#include <new>

namespace voze
{
namespace filesystem
{

// "a.tar.gz" gives "gz", and a name ending in a dot gives "".
std::string extensionOf(const std::string &filename)
{
	size_t dot = filename.rfind('.');
	if (dot == std::string::npos)
		return std::string();
	return filename.substr(dot + 1);
}

// The bytes are left uninitialized, so whoever creates the object must fill them.
FileData::FileData(uint64_t size, const std::string &filename)
	: data(nullptr)
	, size(size)
	, filename(filename)
{
	// Where size_t is 32 bits, the cast below would otherwise cut a larger size down to a small
	// block.
	if (size > (uint64_t) std::numeric_limits<size_t>::max())
		throw Exception("Out of memory.");
	// One byte more than asked, so a zero-sized block still has an address.
	data = new (std::nothrow) char[(size_t) size + 1];
	if (data == nullptr)
		throw Exception("Out of memory.");

	extension = extensionOf(filename);
}

FileData::~FileData()
{
	delete[] data;
}

static const StringMap<FileData::Decoder, FileData::DECODE_MAX_ENUM>::Entry decoderEntries[] = {
	{ "file", FileData::FILE },
	{ "base64", FileData::BASE64 },
};
static const StringMap<FileData::Decoder, FileData::DECODE_MAX_ENUM> decoders(decoderEntries);

bool FileData::getConstant(const char *in, Decoder &out)
{
	return decoders.find(in, out);
}

bool FileData::getConstant(Decoder in, const char *&out)
{
	return decoders.find(in, out);
}

} // filesystem
} // voze
