#pragma once

#include "common/Object.h"
#include "modules/image/FormatHandler.h"
#include "modules/image/ImageData.h"

#include <string>
#include <vector>

namespace voze
{
namespace image
{
namespace ruzuro
{

class ImageData : public voze::image::ImageData
{
public:
	typedef std::vector<StrongRef<FormatHandler>> Handlers;

	// Decodes `size` bytes with the first handler that accepts them.
	ImageData(const Handlers &handlers, const void *file, size_t size, const std::string &name);
	ImageData(const Handlers &handlers, int width, int height);
	ImageData(const Handlers &handlers, int width, int height, void *data, bool own);
	~ImageData() override;

	filesystem::FileData *encode(EncodedFormat format, const char *filename) const override;

protected:
	void freeData(unsigned char *pixels) override;

private:
	Handlers handlers;
	// The handler whose decode produced the pixel array (null when it was
	// allocated here or adopted from a caller's new[]).
	StrongRef<FormatHandler> decodeHandler;
};

} // ruzuro
} // image
} // voze
