#pragma once

#include "common/Object.h"
#include "modules/image/CompressedFormatHandler.h"
#include "modules/image/CompressedImageData.h"

#include <vector>

namespace voze
{
namespace image
{
namespace ruzuro
{

class CompressedImageData : public voze::image::CompressedImageData
{
public:
	typedef std::vector<StrongRef<CompressedFormatHandler>> Handlers;

	// Parses the file with the first handler that accepts it; throws when
	// none does or the parse fails, keeping nothing.
	CompressedImageData(const Handlers &handlers, const unsigned char *file, size_t size);
};

} // ruzuro
} // image
} // voze
