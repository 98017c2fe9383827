#pragma once

#include "common/Data.h"
#include "common/StringMap.h"

#include <cstdint>
#include <string>

namespace voze
{
namespace filesystem
{

// The text after the last '.' of a file name, directories included ("" when
// there is none): "levels.old/map" gives "old/map".
std::string extensionOf(const std::string &filename);

// A block of bytes in memory with the name of the file it came from.
class FileData : public Data
{
public:
	enum Decoder
	{
		FILE,
		BASE64,
		DECODE_MAX_ENUM
	};

	// Allocates size bytes; throws "Out of memory." when that fails.
	FileData(uint64_t size, const std::string &filename);
	~FileData() override;

	void *getData() const override { return data; }
	size_t getSize() const override { return (size_t) size; }

	const std::string &getFilename() const { return filename; }
	const std::string &getExtension() const { return extension; }

	static bool getConstant(const char *in, Decoder &out);
	static bool getConstant(Decoder in, const char *&out);

private:
	char *data;
	uint64_t size;
	std::string filename;
	std::string extension;
};

} // filesystem
} // voze
