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
	// none does or the parse fails, keeping nothing. The file is retained
	// when the levels are read in place, so it must be a counted object, and
	// its bytes must not change while this data lives.
	CompressedImageData(const Handlers &handlers, Data *file);
};

} // ruzuro
} // image
} // voze
