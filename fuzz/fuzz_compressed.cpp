// Compressed texture containers on arbitrary bytes: every input must give
// consistent levels lying inside the parsed block, or raise an Exception;
// never crash, read out of bounds, allocate from a wrapped size or hang.

#include "common/Exception.h"
#include "fuzz_bytes.h"
#include "modules/image/ruzuro/Image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using vozefuzz::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace voze;
	static image::ruzuro::Image *module = new image::ruzuro::Image();

	Bytes file(data, size);
	bool compressed = module->isCompressed(&file);
	image::CompressedImageData *c = nullptr;
	try
	{
		c = module->newCompressedData(&file);
	}
	catch (const Exception &)
	{
		return 0;
	}

	// Only what a handler accepted parses, and a parse never yields more
	// bytes than the file plus padding.
	if (!compressed || c->getMipmapCount() < 1 || c->getSize() == 0 || c->getSize() > size + 4 * (size_t) c->getMipmapCount())
		abort();

	const unsigned char *block = (const unsigned char *) c->getData();
	for (int i = 0; i < c->getMipmapCount(); i++)
	{
		const unsigned char *level = (const unsigned char *) c->getData(i);
		if (c->getWidth(i) < 0 || c->getHeight(i) < 0 || level < block ||
		    (size_t) (level - block) + c->getSize(i) > c->getSize())
			abort();
		// Touch every byte so a sanitizer sees any bad range.
		volatile unsigned char sum = 0;
		for (size_t j = 0; j < c->getSize(i); j++)
			sum += level[j];
	}
	c->release();
	return 0;
}
