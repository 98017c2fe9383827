#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voze
{
namespace image
{
namespace ruzuro
{
namespace dds
{

enum Format
{
	FORMAT_UNKNOWN,
	FORMAT_DXT1, FORMAT_DXT3, FORMAT_DXT5,
	FORMAT_BC4, FORMAT_BC4s, FORMAT_BC5, FORMAT_BC5s,
	FORMAT_BC6H, FORMAT_BC6Hs, FORMAT_BC7, FORMAT_BC7_SRGB,
};

// At least a full header with the right magic and sizes.
bool isDDS(const unsigned char *data, size_t size);

// A DDS file whose pixel format is one of the block-compressed ones.
bool isCompressedDDS(const unsigned char *data, size_t size);

// Reads a DDS header and finds its mipmap levels inside the file.
class Parser
{
public:
	struct Level
	{
		int width;
		int height;
		size_t offset; // from the start of the file
		size_t size;
	};

	// Throws "Could not decode compressed data (not a DDS file?)" for
	// anything that is not DDS.
	Parser(const unsigned char *data, size_t size);

	Format getFormat() const { return format; }

	// Empty when a level would be empty or run past the end of the file: a
	// chain is kept whole or not at all.
	const std::vector<Level> &getLevels() const { return levels; }

private:
	Format format = FORMAT_UNKNOWN;
	std::vector<Level> levels;
};

} // dds
} // ruzuro
} // image
} // voze
