#pragma once

#include "common/Object.h"
#include "modules/image/ImageData.h"

#include <cstddef>

namespace voze
{
namespace image
{

// One codec family. The image module tries its handlers in a fixed order;
// the first whose canDecode accepts the bytes decodes them.
class FormatHandler : public Object
{
public:
	struct DecodedImage
	{
		int width = 0;
		int height = 0;
		size_t size = 0;
		unsigned char *data = nullptr;
	};

	struct EncodedImage
	{
		size_t size = 0;
		unsigned char *data = nullptr;
	};

	~FormatHandler() override;

	virtual bool canDecode(const unsigned char *data, size_t size) const;
	virtual bool canEncode(ImageData::EncodedFormat format) const;

	// The result's pixels are RGBA8 and belong to the caller, who frees them
	// with this handler's free.
	virtual DecodedImage decode(const unsigned char *data, size_t size) const;

	// The result belongs to the caller, who frees it with this handler's free.
	virtual EncodedImage encode(const DecodedImage &image, ImageData::EncodedFormat format) const;

	virtual void free(unsigned char *mem) const;
};

} // image
} // voze
