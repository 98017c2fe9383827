/*
 * Supplies the defaults for a codec: both queries answer false and both conversions throw, so a
 * subclass overrides just the directions it supports.
 */
#include "modules/image/FormatHandler.h"

#include "common/Exception.h"

namespace voze
{
namespace image
{

FormatHandler::~FormatHandler()
{
}

bool FormatHandler::canDecode(const unsigned char *, size_t) const
{
	return false;
}

bool FormatHandler::canEncode(ImageData::EncodedFormat) const
{
	return false;
}

FormatHandler::DecodedImage FormatHandler::decode(const unsigned char *, size_t) const
{
	throw Exception("Image decoding is not implemented for this format backend.");
}

FormatHandler::EncodedImage FormatHandler::encode(const DecodedImage &, ImageData::EncodedFormat) const
{
	throw Exception("Image encoding is not implemented for this format backend.");
}

// Matches buffers made with new[]; a codec that allocates differently must override this. Null is
// accepted.
void FormatHandler::free(unsigned char *mem) const
{
	delete[] mem;
}

} // image
} // voze
