#pragma once

#include "common/Data.h"
#include "common/StringMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voze
{
namespace image
{

// GPU-compressed texture data exactly as a container file stores it: one
// block holding every mipmap level back to back. Never decoded on the CPU;
// graphics uploads the levels as they are. When the file already holds the
// levels that way, the block is the file's own bytes and the file is kept
// alive with it instead of being copied.
class CompressedImageData : public Data
{
public:
	// The order is the order of the Lua names; graphics relies on it.
	enum Format
	{
		FORMAT_UNKNOWN,
		FORMAT_DXT1, FORMAT_DXT3, FORMAT_DXT5,
		FORMAT_BC4, FORMAT_BC4s, FORMAT_BC5, FORMAT_BC5s,
		FORMAT_BC6H, FORMAT_BC6Hs, FORMAT_BC7,
		FORMAT_PVR1_RGB2, FORMAT_PVR1_RGB4, FORMAT_PVR1_RGBA2, FORMAT_PVR1_RGBA4,
		FORMAT_ETC1, FORMAT_ETC2_RGB, FORMAT_ETC2_RGBA, FORMAT_ETC2_RGBA1,
		FORMAT_EAC_R, FORMAT_EAC_Rs, FORMAT_EAC_RG, FORMAT_EAC_RGs,
		FORMAT_ASTC_4x4, FORMAT_ASTC_5x4, FORMAT_ASTC_5x5, FORMAT_ASTC_6x5,
		FORMAT_ASTC_6x6, FORMAT_ASTC_8x5, FORMAT_ASTC_8x6, FORMAT_ASTC_8x8,
		FORMAT_ASTC_10x5, FORMAT_ASTC_10x6, FORMAT_ASTC_10x8, FORMAT_ASTC_10x10,
		FORMAT_ASTC_12x10, FORMAT_ASTC_12x12,
		FORMAT_MAX_ENUM
	};

	struct SubImage
	{
		int width = 0;
		int height = 0;
		size_t size = 0;
		unsigned char *data = nullptr;
	};

	// The unit a format stores: blockBytes for every blockWidth x blockHeight
	// pixels (PVRTC: its minimum surface). False for FORMAT_UNKNOWN.
	struct BlockInfo
	{
		int width;
		int height;
		int bytes;
	};
	static bool getBlockInfo(Format format, BlockInfo &out);

	// Bytes of a w x h level in the format, in 64 bits so no header can wrap
	// it; 0 for unknown formats or sizes below 1.
	static uint64_t levelSize(Format format, int64_t w, int64_t h);

	~CompressedImageData() override;

	void *getData() const override { return data; }
	size_t getSize() const override { return dataSize; }

	int getMipmapCount() const { return (int) levels.size(); }
	// Levels are 0-based; others throw "Mipmap level %d does not exist".
	int getWidth(int level = 0) const { return checkLevel(level).width; }
	int getHeight(int level = 0) const { return checkLevel(level).height; }
	size_t getSize(int level) const { return checkLevel(level).size; }
	void *getData(int level) const { return checkLevel(level).data; }

	Format getFormat() const { return format; }
	bool isSRGB() const { return sRGB; }

	static bool getConstant(const char *in, Format &out);
	static bool getConstant(Format in, const char *&out);

protected:
	CompressedImageData() {}

	const SubImage &checkLevel(int level) const;

	unsigned char *data = nullptr;
	size_t dataSize = 0;
	// The file the block lies in; null when the block is new[] memory of
	// this object's own.
	StrongRef<Data> file;
	std::vector<SubImage> levels;
	Format format = FORMAT_UNKNOWN;
	bool sRGB = false;
};

} // image
} // voze
