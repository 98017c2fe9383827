#include "modules/math/Compressor.h"

#include "common/Exception.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace voze
{
namespace math
{

namespace
{

// Frees a malloc'd block unless released (for the paths that throw).
struct Buffer
{
	char *data = nullptr;
	~Buffer() { free(data); }
	char *release()
	{
		char *d = data;
		data = nullptr;
		return d;
	}
};

char *allocate(size_t size)
{
	char *p = (char *) malloc(size > 0 ? size : 1);
	if (p == nullptr)
		throw Exception("Out of memory.");
	return p;
}

// Moves the block into an exact-size one when that saves enough; keeps the
// large one if the new allocation fails.
char *shrink(char *data, size_t allocated, size_t used, double ratio)
{
	if ((double) allocated < ratio * (double) used)
		return data;
	char *exact = (char *) realloc(data, used > 0 ? used : 1);
	return exact != nullptr ? exact : data;
}

class LZ4Compressor : public Compressor
{
public:
	// An LZ4 sequence needs at least one byte per 255 bytes it produces.
	static const size_t MAX_RATIO = 255;

	char *compress(Format format, const char *data, size_t dataSize, int level, size_t &compressedSize) override
	{
		if (format != FORMAT_LZ4)
			throw Exception("Invalid format (expecting LZ4)");
		if (dataSize > (size_t) LZ4_MAX_INPUT_SIZE)
			throw Exception("Data is too large for LZ4 compressor.");

		const size_t headerSize = 4;
		size_t maxSize = headerSize + (size_t) LZ4_compressBound((int) dataSize);
		Buffer out;
		out.data = allocate(maxSize);

		// The uncompressed size, little-endian.
		uint32_t size = (uint32_t) dataSize;
		for (int i = 0; i < 4; i++)
			out.data[i] = (char) ((size >> (8 * i)) & 0xFF);

		int written;
		if (level > 8)
			written = LZ4_compress_HC(data, out.data + headerSize, (int) dataSize, (int) (maxSize - headerSize), LZ4HC_CLEVEL_DEFAULT);
		else
			written = LZ4_compress_default(data, out.data + headerSize, (int) dataSize, (int) (maxSize - headerSize));

		if (written <= 0)
			throw Exception("Could not LZ4-compress data.");

		compressedSize = (size_t) written + headerSize;
		return shrink(out.release(), maxSize, compressedSize, 1.2);
	}

	char *decompress(Format format, const char *data, size_t dataSize, size_t &decompressedSize) override
	{
		if (format != FORMAT_LZ4)
			throw Exception("Invalid format (expecting LZ4)");

		const size_t headerSize = 4;
		if (dataSize < headerSize)
			throw Exception("Invalid LZ4-compressed data size.");

		const unsigned char *b = (const unsigned char *) data;
		size_t rawSize = (size_t) b[0] | ((size_t) b[1] << 8) | ((size_t) b[2] << 16) | ((size_t) b[3] << 24);
		size_t blockSize = dataSize - headerSize;

		// Refuse a size the block cannot produce before allocating it.
		if (rawSize > MAX_SIZE || rawSize > blockSize * MAX_RATIO || blockSize > (size_t) INT_MAX)
			throw Exception("Invalid LZ4-compressed data: the size header claims %zu bytes, more than %zu bytes of data can hold.",
			                rawSize, blockSize);

		Buffer out;
		out.data = allocate(rawSize);

		// The bounds-checked decoder, always: the data may come from anywhere.
		int produced = LZ4_decompress_safe(data + headerSize, out.data, (int) blockSize, (int) rawSize);
		if (produced < 0)
			throw Exception("Could not decompress LZ4-compressed data.");

		decompressedSize = (size_t) produced;
		return out.release();
	}

	bool isSupported(Format format) const override { return format == FORMAT_LZ4; }
};

class zlibCompressor : public Compressor
{
public:
	// Deflate cannot expand a byte into more than about 1032 bytes; the
	// margin covers the stream headers.
	static const size_t MAX_RATIO = 1032;

	char *compress(Format format, const char *data, size_t dataSize, int level, size_t &compressedSize) override
	{
		if (format != FORMAT_ZLIB && format != FORMAT_GZIP)
			throw Exception("Invalid format (expecting zlib or gzip)");
		if (dataSize > MAX_SIZE)
			throw Exception("Data is too large for zlib compressor.");

		size_t maxSize = dataSize + dataSize / 4096 + dataSize / 16384 + dataSize / 33554432 + (format == FORMAT_ZLIB ? 13 : 25);
		Buffer out;
		out.data = allocate(maxSize);

		if (level < 0)
			level = Z_DEFAULT_COMPRESSION;
		else if (level > 9)
			level = 9;

		z_stream stream = {};
		stream.next_in = (Bytef *) data;
		stream.avail_in = (uInt) dataSize;
		stream.next_out = (Bytef *) out.data;
		stream.avail_out = (uInt) maxSize;

		int windowBits = format == FORMAT_GZIP ? 15 + 16 : 15;
		if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
			throw Exception("Could not zlib/gzip-compress data.");

		int status = deflate(&stream, Z_FINISH);
		int endStatus = deflateEnd(&stream);
		if (status != Z_STREAM_END || endStatus != Z_OK)
			throw Exception("Could not zlib/gzip-compress data.");

		compressedSize = (size_t) stream.total_out;
		return shrink(out.release(), maxSize, compressedSize, 1.3);
	}

	char *decompress(Format format, const char *data, size_t dataSize, size_t &decompressedSize) override
	{
		if (format != FORMAT_ZLIB && format != FORMAT_GZIP)
			throw Exception("Invalid format (expecting zlib or gzip)");
		if (dataSize > MAX_SIZE)
			throw Exception("Could not decompress zlib/gzip-compressed data: %zu bytes of compressed data is too large.", dataSize);

		// The most this input can produce: the buffer never starts or grows
		// past that, whatever size the caller expects.
		size_t limit = dataSize > MAX_SIZE / MAX_RATIO ? MAX_SIZE : dataSize * MAX_RATIO + 64;
		if (limit > MAX_SIZE)
			limit = MAX_SIZE;

		size_t capacity = decompressedSize > 0 ? decompressedSize : dataSize * 2;
		if (capacity < 64)
			capacity = 64;
		if (capacity > limit)
			capacity = limit;

		Buffer out;
		out.data = allocate(capacity);

		z_stream stream = {};
		stream.next_in = (Bytef *) data;
		stream.avail_in = (uInt) dataSize;
		stream.next_out = (Bytef *) out.data;
		stream.avail_out = (uInt) capacity;

		// 15 + 32: zlib or gzip framing, detected from the data.
		if (inflateInit2(&stream, 15 + 32) != Z_OK)
			throw Exception("Could not decompress zlib/gzip-compressed data.");

		int status;
		for (;;)
		{
			status = inflate(&stream, Z_FINISH);
			if (status == Z_STREAM_END)
				break;
			// Out of room: grow as the data actually decompresses, up to the
			// limit. (Input may be used up with output still pending; a call
			// that cannot progress returns Z_BUF_ERROR with room left.)
			bool needRoom = (status == Z_BUF_ERROR || status == Z_OK) && stream.avail_out == 0;
			if (!needRoom || capacity >= limit)
				break;

			size_t newCapacity = capacity * 2 > limit ? limit : capacity * 2;
			char *grown = (char *) realloc(out.data, newCapacity);
			if (grown == nullptr)
			{
				inflateEnd(&stream);
				throw Exception("Out of memory.");
			}
			out.data = grown;
			stream.next_out = (Bytef *) (out.data + capacity);
			stream.avail_out = (uInt) (newCapacity - capacity);
			capacity = newCapacity;
		}

		size_t produced = (size_t) stream.total_out;
		inflateEnd(&stream);

		if (status != Z_STREAM_END)
		{
			if (stream.avail_out == 0 && capacity >= MAX_SIZE)
				throw Exception("Could not decompress zlib/gzip-compressed data: larger than %zu bytes.", MAX_SIZE);
			throw Exception("Could not decompress zlib/gzip-compressed data.");
		}

		decompressedSize = produced;
		return out.release();
	}

	bool isSupported(Format format) const override { return format == FORMAT_ZLIB || format == FORMAT_GZIP; }
};

} // anonymous namespace

Compressor *Compressor::getCompressor(Format format)
{
	// Stateless, so one of each serves every thread.
	static LZ4Compressor lz4;
	static zlibCompressor zlib;

	if (lz4.isSupported(format))
		return &lz4;
	if (zlib.isSupported(format))
		return &zlib;
	return nullptr;
}

StringMap<Compressor::Format, Compressor::FORMAT_MAX_ENUM>::Entry Compressor::formatEntries[] = {
	{ "lz4", FORMAT_LZ4 },
	{ "zlib", FORMAT_ZLIB },
	{ "gzip", FORMAT_GZIP },
};

StringMap<Compressor::Format, Compressor::FORMAT_MAX_ENUM> Compressor::formatNames(Compressor::formatEntries);

bool Compressor::getConstant(const char *in, Format &out)
{
	return formatNames.find(in, out);
}

bool Compressor::getConstant(Format in, const char *&out)
{
	return formatNames.find(in, out);
}

} // math
} // voze
