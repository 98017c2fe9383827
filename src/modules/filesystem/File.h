#pragma once

#include "common/Data.h"
#include "common/Object.h"
#include "common/StringMap.h"

#include <cstdint>
#include <string>

namespace voze
{
namespace filesystem
{

class FileData;

// A handle on a named file. Sizes and positions are signed 64-bit; -1 means
// "all" for read sizes and "unknown" for positions and lengths.
class File : public Object
{
public:
	enum Mode
	{
		MODE_CLOSED,
		MODE_READ,
		MODE_WRITE,
		MODE_APPEND,
		MODE_MAX_ENUM
	};

	enum BufferMode
	{
		BUFFER_NONE,
		BUFFER_LINE,
		BUFFER_FULL,
		BUFFER_MAX_ENUM
	};

	static const int64_t ALL = -1;

	~File() override;

	virtual bool open(Mode mode) = 0;
	virtual bool close() = 0;
	virtual bool isOpen() const = 0;
	virtual int64_t getSize() = 0;
	virtual int64_t read(void *dst, int64_t size) = 0;
	virtual bool write(const void *data, int64_t size) = 0;
	virtual bool flush() = 0;
	virtual bool isEOF() = 0;
	virtual int64_t tell() = 0;
	virtual bool seek(uint64_t pos) = 0;
	virtual bool setBuffer(BufferMode bufmode, int64_t size) = 0;
	virtual BufferMode getBuffer(int64_t &size) const = 0;
	virtual Mode getMode() const = 0;
	virtual const std::string &getFilename() const = 0;
	virtual std::string getExtension() const = 0;

	// Reads up to size bytes (ALL: the rest of the file) from the current
	// position into a new FileData; the caller owns its one reference. A
	// closed file is opened for the read and closed again.
	FileData *read(int64_t size = ALL);

	// Writes the first size bytes of data (ALL: all of it). A size larger
	// than the data writes only the data: nothing past its end is read.
	bool write(const Data *data, int64_t size = ALL);

	static bool getConstant(const char *in, Mode &out);
	static bool getConstant(Mode in, const char *&out);
	static bool getConstant(const char *in, BufferMode &out);
	static bool getConstant(BufferMode in, const char *&out);
};

} // filesystem
} // voze
