#include "modules/image/ruzuro/PNGHandler.h"

#include "common/Exception.h"

#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace voze
{
namespace image
{
namespace ruzuro
{

namespace
{

// lodepng's own code for a failed allocation.
const unsigned ERROR_ALLOC = 83;
// Any other failure of our zlib stage.
const unsigned ERROR_ZLIB = 10000;

// Frees a lodepng state however the decode ends.
struct StateGuard
{
	LodePNGState state;
	StateGuard() { lodepng_state_init(&state); }
	~StateGuard() { lodepng_state_cleanup(&state); }
};

// Bytes of filtered scanlines (one filter byte per row) that the IDAT stream
// of a w x h image inflates to, for both interlace methods.
uint64_t inflatedSize(unsigned w, unsigned h, unsigned bpp, unsigned interlace)
{
	auto rows = [bpp](uint64_t pw, uint64_t ph) -> uint64_t {
		if (pw == 0 || ph == 0)
			return 0;
		return ph * (1 + (pw * bpp + 7) / 8);
	};

	if (interlace == 0)
		return rows(w, h);

	// Adam7: start offsets and steps of the seven passes.
	static const unsigned ix[7] = { 0, 4, 0, 2, 0, 1, 0 };
	static const unsigned iy[7] = { 0, 0, 4, 0, 2, 0, 1 };
	static const unsigned dx[7] = { 8, 8, 4, 4, 2, 2, 1 };
	static const unsigned dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
	uint64_t total = 0;
	for (int i = 0; i < 7; i++)
		total += rows(((uint64_t) w + dx[i] - ix[i] - 1) / dx[i], ((uint64_t) h + dy[i] - iy[i] - 1) / dy[i]);
	return total;
}

// Inflates a zlib stream into at most `limit` bytes, starting with a buffer
// of `initial` bytes that grows by doubling. A stream that would produce more
// than the limit is refused, so its claims never drive an allocation.
unsigned inflateLimited(unsigned char **out, size_t *outsize, const unsigned char *in, size_t insize,
                        size_t initial, size_t limit)
{
	size_t capacity = std::max<size_t>(1, std::min(initial, limit));
	unsigned char *buffer = (unsigned char *) realloc(*out, capacity);
	if (buffer == nullptr)
		return ERROR_ALLOC;
	*out = buffer;
	*outsize = 0;

	z_stream stream = {};
	if (inflateInit(&stream) != Z_OK)
		return ERROR_ZLIB;

	unsigned error = ERROR_ZLIB;
	size_t inPos = 0, produced = 0;
	unsigned char spill = 0;
	bool atLimit = false;

	for (;;)
	{
		// zlib counts in 32 bits; feed it in chunks.
		if (stream.avail_in == 0 && inPos < insize)
		{
			stream.next_in = (Bytef *) in + inPos;
			stream.avail_in = (uInt) std::min<size_t>(insize - inPos, UINT_MAX);
			inPos += stream.avail_in;
		}
		if (produced == capacity && capacity < limit)
		{
			size_t grown = capacity > limit / 2 ? limit : capacity * 2;
			unsigned char *bigger = (unsigned char *) realloc(buffer, grown);
			if (bigger == nullptr)
			{
				error = ERROR_ALLOC;
				break;
			}
			*out = buffer = bigger;
			capacity = grown;
		}
		if (produced == capacity)
		{
			// At the limit the stream may only end; one spill byte detects
			// any further output.
			atLimit = true;
			stream.next_out = &spill;
			stream.avail_out = 1;
		}
		else
		{
			stream.next_out = buffer + produced;
			stream.avail_out = (uInt) std::min<size_t>(capacity - produced, UINT_MAX);
		}

		uInt before = stream.avail_out;
		int ret = inflate(&stream, Z_NO_FLUSH);
		size_t wrote = before - stream.avail_out;
		if (atLimit && wrote > 0)
			break; // more data than allowed
		produced += wrote;

		if (ret == Z_STREAM_END)
		{
			error = 0;
			break;
		}
		if (ret != Z_OK)
			break; // corrupt or truncated stream, or out of memory
	}

	*outsize = produced;
	inflateEnd(&stream);
	return error;
}

// lodepng's zlib stage. The image data (IDAT) is inflated into exactly the
// size its header implies, passed as the context. Ancillary chunks (ICC
// profiles) come with lodepng's own limit in max_output_size.
unsigned inflateBounded(unsigned char **out, size_t *outsize, const unsigned char *in, size_t insize,
                        const LodePNGDecompressSettings *settings)
{
	if (settings->max_output_size != 0)
		return inflateLimited(out, outsize, in, insize, insize * 4, settings->max_output_size);
	// The buffer grows towards the expected size as data actually arrives,
	// so a header claiming a huge image with little data behind it costs
	// little memory (growing large blocks is a remap, not a copy).
	const size_t expected = *(const size_t *) settings->custom_context;
	size_t initial = insize > SIZE_MAX / 8 ? expected : std::max<size_t>(insize * 8, 1 << 16);
	return inflateLimited(out, outsize, in, insize, initial, expected);
}

unsigned deflateWhole(unsigned char **out, size_t *outsize, const unsigned char *in, size_t insize,
                      const LodePNGCompressSettings *)
{
	uLong bound = compressBound((uLong) insize);
	unsigned char *buffer = (unsigned char *) malloc(bound);
	if (buffer == nullptr)
		return ERROR_ALLOC;
	uLongf size = bound;
	if (compress(buffer, &size, in, (uLong) insize) != Z_OK)
	{
		::free(buffer);
		return ERROR_ZLIB;
	}
	::free(*out);
	*out = buffer;
	*outsize = size;
	return 0;
}

} // anonymous namespace

bool PNGHandler::canDecode(const unsigned char *data, size_t size) const
{
	StateGuard s;
	unsigned w = 0, h = 0;
	unsigned error = lodepng_inspect(&w, &h, &s.state, data, size);
	return error == 0 && w > 0 && h > 0;
}

bool PNGHandler::canEncode(ImageData::EncodedFormat format) const
{
	return format == ImageData::ENCODED_PNG;
}

FormatHandler::DecodedImage PNGHandler::decode(const unsigned char *data, size_t size) const
{
	StateGuard s;
	unsigned w = 0, h = 0;
	unsigned error = lodepng_inspect(&w, &h, &s.state, data, size);
	if (error != 0)
		throw Exception("Could not decode PNG image (%s)", lodepng_error_text(error));

	// Refuse oversized images before lodepng allocates anything for them.
	ImageData::checkedSize(w, h);

	const LodePNGInfo &info = s.state.info_png;
	uint64_t expected = inflatedSize(w, h, lodepng_get_bpp(&info.color), info.interlace_method);
	if (expected > SIZE_MAX)
		throw Exception("Could not decode PNG image (image too large)");
	size_t expectedSize = (size_t) expected;

	s.state.decoder.zlibsettings.custom_zlib = inflateBounded;
	s.state.decoder.zlibsettings.custom_context = &expectedSize;
	s.state.decoder.read_text_chunks = 0;
	s.state.info_raw.colortype = LCT_RGBA;
	s.state.info_raw.bitdepth = 8;

	DecodedImage img;
	error = lodepng_decode(&img.data, &w, &h, &s.state, data, size);
	if (error != 0)
	{
		::free(img.data);
		throw Exception("Could not decode PNG image (%s)", lodepng_error_text(error));
	}

	img.width = (int) w;
	img.height = (int) h;
	img.size = (size_t) w * h * 4;
	return img;
}

FormatHandler::EncodedImage PNGHandler::encode(const DecodedImage &img, ImageData::EncodedFormat format) const
{
	if (format != ImageData::ENCODED_PNG)
		throw Exception("PNG encoder cannot encode to non-PNG format.");

	StateGuard s;
	s.state.info_raw.colortype = LCT_RGBA;
	s.state.info_raw.bitdepth = 8;
	s.state.info_png.color.colortype = LCT_RGBA;
	s.state.info_png.color.bitdepth = 8;
	s.state.encoder.auto_convert = 0;
	s.state.encoder.zlibsettings.custom_zlib = deflateWhole;

	EncodedImage out;
	unsigned error = lodepng_encode(&out.data, &out.size, img.data, (unsigned) img.width, (unsigned) img.height, &s.state);
	if (error != 0)
	{
		::free(out.data);
		throw Exception("Could not encode PNG image (%s)", lodepng_error_text(error));
	}
	return out;
}

void PNGHandler::free(unsigned char *mem) const
{
	if (mem != nullptr)
		::free(mem);
}

} // ruzuro
} // image
} // voze
