/*
 * Holds the pixels of an image, whether decoded from a file, copied, adopted from a caller or
 * zeroed, and encodes them back into files. Pixels can come from different allocators, so
 * decodeHandler records which handler made them and freeData chooses the matching release.
 * Decoding and encoding both use the first handler that accepts the job.
 */
#include "modules/image/ruzuro/ImageData.h"

#include "common/Exception.h"

#include <cstring>
#include <new>

namespace voze
{
namespace image
{
namespace ruzuro
{

namespace
{

// The nothrow form lets a failed allocation surface as the module's Exception instead of
// std::bad_alloc.
unsigned char *allocatePixels(size_t size)
{
	unsigned char *p = new (std::nothrow) unsigned char[size];
	if (p == nullptr)
		throw Exception("Out of memory");
	return p;
}

} // anonymous namespace

ImageData::ImageData(const Handlers &handlers, const void *file, size_t size, const std::string &name)
	: handlers(handlers)
{
	const unsigned char *bytes = (const unsigned char *) file;
	for (const StrongRef<FormatHandler> &h : handlers)
	{
		if (!h->canDecode(bytes, size))
			continue;

		FormatHandler::DecodedImage img = h->decode(bytes, size);
		// Leaves the loop for the throw at the end; later handlers get no try.
		if (img.data == nullptr)
			break;

		// Four bytes per pixel: a 3x2 image must report 24. The sign tests come first because a
		// negative int cast to size_t would turn huge.
		if (img.width < 1 || img.height < 1 || img.size != (size_t) img.width * (size_t) img.height * 4)
		{
			h->free(img.data);
			throw Exception("Could not convert image!");
		}

		// Handlers refuse oversized images from their headers; this holds the
		// bound for any format whose header could not be read up front.
		try
		{
			checkedSize(img.width, img.height);
		}
		catch (...)
		{
			// The destructor does not run when a constructor throws, so the handler's buffer is
			// released here.
			h->free(img.data);
			throw;
		}

		width = img.width;
		height = img.height;
		data = img.data;
		// Without this, freeData would use delete[] on memory such as the PNG handler's, which
		// comes from malloc.
		decodeHandler = h;
		return;
	}

	throw Exception("Could not decode file '%s' to ImageData: unsupported file format", name.c_str());
}

ImageData::ImageData(const Handlers &handlers, int w, int h)
	: ImageData(handlers, w, h, nullptr, false)
{
}

ImageData::ImageData(const Handlers &handlers, int w, int h, void *pixels, bool own)
	: handlers(handlers)
{
	size_t size = checkedSize(w, h);
	width = w;
	height = h;
	if (own)
		data = (unsigned char *) pixels;
	else
	{
		data = allocatePixels(size);
		if (pixels != nullptr)
			memcpy(data, pixels, size);
		else
			memset(data, 0, size);
	}
}

ImageData::~ImageData()
{
	// The base destructor could not reach this class's freeData.
	releaseData();
}

void ImageData::freeData(unsigned char *pixels)
{
	if (decodeHandler.get() != nullptr)
		decodeHandler->free(pixels);
	else
		delete[] pixels;
}

filesystem::FileData *ImageData::encode(EncodedFormat format, const char *filename) const
{
	for (const StrongRef<FormatHandler> &h : handlers)
	{
		if (!h->canEncode(format))
			continue;

		FormatHandler::EncodedImage out;
		{
			// img.data points at the live pixels, not a copy, so the lock has to last until encode
			// returns. The encoded buffer is separate and needs no lock.
			std::lock_guard<std::recursive_mutex> lock(mutex);
			FormatHandler::DecodedImage img;
			img.width = width;
			img.height = height;
			img.size = getSize();
			img.data = data;
			out = h->encode(img, format);
		}
		if (out.data == nullptr)
			break;

		filesystem::FileData *file = nullptr;
		try
		{
			file = new filesystem::FileData(out.size, filename);
		}
		catch (...)
		{
			// The encoded buffer belongs to the handler's allocator, so both this path and the
			// normal one give it back through h.
			h->free(out.data);
			throw;
		}
		memcpy(file->getData(), out.data, out.size);
		h->free(out.data);
		return file;
	}

	const char *name = "unknown";
	getConstant(format, name);
	throw Exception("No suitable image encoder for %s format.", name);
}

} // ruzuro
} // image
} // voze
