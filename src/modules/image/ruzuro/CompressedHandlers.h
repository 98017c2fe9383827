#pragma once

#include "modules/image/CompressedFormatHandler.h"

namespace voze
{
namespace image
{
namespace ruzuro
{

// The container readers, tried in this order by the image module.

// DDS, with the DX10 extension header (BC1 to BC7).
class DDSHandler : public CompressedFormatHandler
{
public:
	bool canParse(const unsigned char *data, size_t size) const override;
	Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	            CompressedImageData::Format &format, bool &sRGB) const override;
};

// PVR version 3, and the older version 2 layout; either byte order.
class PVRHandler : public CompressedFormatHandler
{
public:
	bool canParse(const unsigned char *data, size_t size) const override;
	Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	            CompressedImageData::Format &format, bool &sRGB) const override;
};

// KTX 1.1 of either byte order.
class KTXHandler : public CompressedFormatHandler
{
public:
	bool canParse(const unsigned char *data, size_t size) const override;
	Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	            CompressedImageData::Format &format, bool &sRGB) const override;
};

// PKM (ETC1, ETC2 and EAC), one level.
class PKMHandler : public CompressedFormatHandler
{
public:
	bool canParse(const unsigned char *data, size_t size) const override;
	Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	            CompressedImageData::Format &format, bool &sRGB) const override;
};

// The .astc file the ASTC encoder writes, one level.
class ASTCHandler : public CompressedFormatHandler
{
public:
	bool canParse(const unsigned char *data, size_t size) const override;
	Block parse(const unsigned char *data, size_t size, Levels &levels, size_t &dataSize,
	            CompressedImageData::Format &format, bool &sRGB) const override;
};

} // ruzuro
} // image
} // voze
