/*
 * Reads copy from a byte vector the object owns, starting at a position that read advances and
 * seek sets. The file starts out open; open and close change just the flag, so the position
 * carries over. Writing, flushing and buffering report failure.
 */
#pragma once

// A read-only File over bytes in memory, for driving video streams without
// a mounted filesystem (unit tests, fuzzing, benchmarks).

#include "modules/filesystem/File.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class MemoryFile : public voze::filesystem::File
{
public:
	MemoryFile(std::vector<unsigned char> bytes, std::string name) : bytes(std::move(bytes)), name(std::move(name)) {}

	// The single = is an assignment that also yields true; modes other than MODE_READ return false
	// and leave the flag as it was.
	bool open(Mode mode) override { return mode == MODE_READ && (opened = true); }
	bool close() override { opened = false; return true; }
	bool isOpen() const override { return opened; }
	int64_t getSize() override { return (int64_t) bytes.size(); }
	int64_t read(void *dst, int64_t size) override
	{
		// Clamped to what is left: with 10 bytes and pos 8, a request for 4 copies 2. At the end
		// it returns 0.
		int64_t n = std::min<int64_t>(size, (int64_t) bytes.size() - pos);
		if (n <= 0)
			return 0;
		memcpy(dst, bytes.data() + pos, (size_t) n);
		pos += n;
		return n;
	}
	bool write(const void *, int64_t) override { return false; }
	bool flush() override { return false; }
	bool isEOF() override { return pos >= (int64_t) bytes.size(); }
	int64_t tell() override { return pos; }
	bool seek(uint64_t p) override
	{
		// Offsets past the end stop at the end, so pos never exceeds the size.
		pos = (int64_t) std::min<uint64_t>(p, bytes.size());
		return true;
	}
	bool setBuffer(BufferMode, int64_t) override { return false; }
	BufferMode getBuffer(int64_t &size) const override { size = 0; return BUFFER_NONE; }
	Mode getMode() const override { return opened ? MODE_READ : MODE_CLOSED; }
	const std::string &getFilename() const override { return name; }
	std::string getExtension() const override { return "ogv"; }

	using voze::filesystem::File::read;
	using voze::filesystem::File::write;

private:
	std::vector<unsigned char> bytes;
	std::string name;
	int64_t pos = 0;
	bool opened = true;
};
