// Image decoding on arbitrary bytes: every input must decode to a consistent
// image or raise an Exception, never crash, read out of bounds or hang. A
// decoded image must survive a PNG round trip unchanged.

#include "common/Exception.h"
#include "fuzz_bytes.h"
#include "modules/image/ruzuro/Image.h"
#include "modules/image/ruzuro/STBHandler.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;
	static image::ruzuro::Image *module = new image::ruzuro::Image();

	// Headers may claim images up to the module's 2 GiB bound, and stb_image
	// allocates (and fills) that much from a few bytes of header; beyond
	// 64 MiB that only measures the fuzzer's memory limit, so skip them.
	// (Input that stb_image must not read at all goes to the module as is.)
	int w = 0, h = 0, comp = 0;
	if (size <= INT_MAX && image::ruzuro::STBHandler::unsafeInput(data, size) == nullptr &&
	    stbi_info_from_memory(data, (int) size, &w, &h, &comp) &&
	    (uint64_t) w * (uint64_t) h * 4 > (64u << 20))
		return 0;

	Bytes file(data, size);
	image::ImageData *img = nullptr;
	try
	{
		img = module->newImageData(&file, "fuzz");
	}
	catch (const Exception &)
	{
		return 0;
	}

	if (img->getWidth() < 1 || img->getHeight() < 1 ||
	    img->getSize() != (size_t) img->getWidth() * img->getHeight() * 4)
		abort();

	// Encoding is slow for big images; small ones are enough to cover it.
	if (img->getSize() <= (1 << 20))
	{
		filesystem::FileData *png = img->encode(image::ImageData::ENCODED_PNG, "fuzz.png");
		image::ImageData *back = module->newImageData(png);
		if (back->getSize() != img->getSize() || memcmp(back->getData(), img->getData(), img->getSize()) != 0)
			abort();
		back->release();
		png->release();
		img->encode(image::ImageData::ENCODED_TGA, "fuzz.tga")->release();
	}
	img->release();
	return 0;
}
