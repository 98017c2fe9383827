#include "modules/image/ruzuro/STBHandler.h"

#include "common/Exception.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace voze
{
namespace image
{
namespace ruzuro
{

// Any image up to this many pixels may be claimed by a file of any size.
static const uint64_t PLAUSIBLE_FREE_PIXELS = 4096ull * 4096ull;
static const uint64_t PLAUSIBLE_PIXELS_PER_BYTE = 4096;

namespace
{

// Two kinds of JPEG make stb_image touch memory it must not, and neither is
// ever valid, so files holding them are refused before stb_image reads them:
// - a Huffman table whose sixteen code counts add up to more than 256 symbols
//   (one per byte value): stb_image writes the excess codes and symbols past
//   the table's fixed arrays into the rest of its decoder state;
// - a scan that decodes with a Huffman table no DHT segment has defined yet:
//   stb_image's decoder state is not cleared, so it would look symbols up
//   through whatever the heap held there, far outside the table.
//
// The walk reads the segments in the order stb_image does: padding between
// header segments, fill bytes before markers, the entropy-coded data after a
// scan up to the first marker that is not stuffing or a restart. Where
// stb_image would stop with an error, so does the walk; where the two could
// differ, the walk checks more rather than less.
class JpegWalk
{
public:
	JpegWalk(const unsigned char *data, size_t size) : p(data), size(size) {}

	// Why stb_image must not decode the file, or nullptr. With headerOnly,
	// only the segments up to the frame header, which are all that asking
	// for the image's size reads.
	const char *problem(bool headerOnly)
	{
		if (marker() != SOI)
			return nullptr; // not a JPEG: stb_image does not read it as one
		int m = marker();
		while (!isFrame(m))
		{
			if (!segment(m))
				return reason;
			m = marker();
			while (m == NONE)
			{
				if (pos >= size)
					return nullptr;
				m = marker();
			}
		}
		if (headerOnly)
			return nullptr;
		progressive = m == 0xC2;
		if (!skip())
			return nullptr;
		for (m = marker(); m != EOI; m = marker())
		{
			if (m == SOS)
			{
				if (!scanHeader())
					return reason;
				entropyCodedData();
			}
			else if (m == DNL)
				pos += 4;
			else if (!segment(m))
				return reason;
			if (pos >= size && pending == NONE)
				return nullptr;
		}
		return nullptr;
	}

private:
	static const int NONE = 0xFF, SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, DNL = 0xDC, DHT = 0xC4, DQT = 0xDB,
	                 DRI = 0xDD, COM = 0xFE;

	static bool isFrame(int m) { return m == 0xC0 || m == 0xC1 || m == 0xC2; }

	// Reads past the end give zeros, as they do in stb_image.
	int get8() { return pos < size ? p[pos++] : (pos++, 0); }
	int get16()
	{
		int high = get8();
		return (high << 8) | get8();
	}

	int marker()
	{
		if (pending != NONE)
		{
			int m = pending;
			pending = NONE;
			return m;
		}
		int x = get8();
		if (x != 0xFF)
			return NONE;
		while (x == 0xFF && pos < size)
			x = get8();
		return x == 0xFF ? 0 : x;
	}

	// Skips a segment by its length; false where stb_image stops on it.
	bool skip()
	{
		int length = get16();
		if (length < 2)
			return false;
		pos += (size_t) length - 2;
		return true;
	}

	// One segment of the kinds stb_image accepts anywhere; false when the
	// walk ends there.
	bool segment(int m)
	{
		if (m == DHT)
			return huffmanSegment();
		if (m == DQT || m == DRI || (m >= 0xE0 && m <= 0xEF) || m == COM)
			return skip();
		return false; // stb_image refuses any other marker here
	}

	bool huffmanSegment()
	{
		long left = get16() - 2;
		while (left > 0)
		{
			int q = get8();
			int kind = q >> 4, slot = q & 15;
			if (kind > 1 || slot > 3)
				return false;
			int n = 0;
			for (int i = 0; i < 16; i++)
				n += get8();
			if (n > 256)
			{
				reason = "Corrupt JPEG: a Huffman table holds more than 256 codes";
				return false;
			}
			(kind == 0 ? dc : ac)[slot] = true;
			pos += (size_t) n;
			left -= 17 + n;
		}
		return left == 0;
	}

	// The tables a scan decodes with must be defined: both of each
	// component's in a sequential frame; in a progressive one the DC table
	// for a first DC scan (refinements read raw bits), the AC table for an AC
	// scan.
	bool scanHeader()
	{
		size_t start = pos;
		int length = get16();
		int n = get8();
		if (n < 1 || n > 4 || length != 6 + 2 * n)
			return false;
		int tables[4];
		for (int i = 0; i < n; i++)
		{
			get8(); // component id
			tables[i] = get8();
			if ((tables[i] >> 4) > 3 || (tables[i] & 15) > 3)
				return false;
		}
		int spectralStart = get8();
		get8();
		int approximationHigh = get8() >> 4;
		bool needDC = !progressive || (spectralStart == 0 && approximationHigh == 0);
		bool needAC = !progressive || spectralStart != 0;
		for (int i = 0; i < n; i++)
			if ((needDC && !dc[tables[i] >> 4]) || (needAC && !ac[tables[i] & 15]))
			{
				reason = "Corrupt JPEG: a scan uses a Huffman table that is not defined";
				return false;
			}
		pos = start + (size_t) length;
		return true;
	}

	void entropyCodedData()
	{
		while (pos < size)
		{
			// Most of a file is entropy-coded data: find its next 0xFF at
			// memchr's speed rather than a byte at a time.
			const void *ff = memchr(p + pos, 0xFF, size - pos);
			if (ff == nullptr)
			{
				pos = size;
				return;
			}
			pos = (size_t) ((const unsigned char *) ff - p) + 1;
			while (pos < size && p[pos] == 0xFF)
				pos++;
			if (pos >= size)
				return;
			int c = p[pos++];
			if (c != 0 && (c < 0xD0 || c > 0xD7))
			{
				pending = c;
				return;
			}
		}
	}

	const unsigned char *p;
	size_t size;
	size_t pos = 0;
	int pending = NONE;
	bool progressive = false;
	bool dc[4] = {}, ac[4] = {};
	const char *reason = nullptr;
};

// Reads bytes as stb_image's memory reader does: zeros past the end, which
// do not move the position.
struct ByteReader
{
	const unsigned char *p;
	size_t size;
	size_t pos = 0;

	bool atEnd() const { return pos >= size; }
	int get8() { return pos < size ? p[pos++] : 0; }
};

// Radiance HDR with run-length scanlines. stb_image reads a run count of 0
// as an empty copy and tries again without moving, for ever, and a count
// read past the end of the data is 0: a truncated or zero-count file hangs
// it. The walk follows its reading of the header and the scanlines and
// refuses those files; everything else is left to stb_image to decode or
// refuse.
class HdrWalk
{
public:
	HdrWalk(const unsigned char *data, size_t size) : in{ data, size } {}

	const char *problem()
	{
		// stb_image reads a file as Radiance only after this signature.
		if (!startsWith("#?RADIANCE\n") && !startsWith("#?RGBE\n"))
			return nullptr;
		std::string token = line();
		if (token != "#?RADIANCE" && token != "#?RGBE")
			return nullptr;
		bool valid = false;
		for (;;)
		{
			token = line();
			if (token.empty())
				break;
			if (token == "FORMAT=32-bit_rle_rgbe")
				valid = true;
		}
		if (!valid)
			return nullptr;

		token = line();
		if (token.compare(0, 3, "-Y ") != 0)
			return nullptr;
		char *end = nullptr;
		long height = strtol(token.c_str() + 3, &end, 10);
		while (*end == ' ')
			end++;
		if (strncmp(end, "+X ", 3) != 0)
			return nullptr;
		long width = strtol(end + 3, nullptr, 10);
		if (width < 8 || width >= 32768 || height < 1 || height > (1 << 24))
			return nullptr; // flat pixels, or refused by stb_image itself

		for (long row = 0; row < height; row++)
		{
			int c1 = in.get8(), c2 = in.get8(), len = in.get8();
			if (c1 != 2 || c2 != 2 || (len & 0x80))
				return nullptr; // stb_image reads flat pixels from here on
			len = (len << 8) | in.get8();
			if (len != width)
				return nullptr;
			for (int channel = 0; channel < 4; channel++)
			{
				long i = 0;
				while (i < width)
				{
					if (in.atEnd())
						return "truncated RLE data in HDR";
					int count = in.get8();
					if (count > 128)
					{
						count -= 128;
						in.get8();
					}
					else if (count == 0)
						return "bad RLE data in HDR";
					else
						in.pos += std::min((size_t) count, in.size - in.pos);
					if (count > width - i)
						return nullptr; // stb_image refuses it
					i += count;
				}
			}
		}
		return nullptr;
	}

private:
	bool startsWith(const char *signature) const
	{
		size_t n = strlen(signature);
		return in.size >= n && memcmp(in.p, signature, n) == 0;
	}

	// One header line as stb_image reads it: up to a newline, at most 1023
	// characters kept, and the byte read at the end of the data dropped.
	std::string line()
	{
		std::string out;
		char c = (char) in.get8();
		while (!in.atEnd() && c != '\n')
		{
			out += c;
			if (out.size() == 1023)
			{
				while (!in.atEnd() && in.get8() != '\n')
				{
				}
				break;
			}
			c = (char) in.get8();
		}
		return out;
	}

	ByteReader in;
};

// Binary PGM and PPM (P5, P6), headers read as stb_image reads them, are
// decoded here: stb_image hands 16-bit samples (a largest value over 255)
// to its 8-bit channel converter, which reads past them, returns whatever
// the heap held for the pixels of a truncated file, and does not scale
// samples whose largest value is under 255.
struct PnmHeader
{
	int width = 0, height = 0, channels = 0;
	long maxValue = 0;
	size_t dataStart = 0;
};

bool isSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool readPnmHeader(const unsigned char *data, size_t size, PnmHeader &h)
{
	ByteReader in{ data, size };
	char p = (char) in.get8(), t = (char) in.get8();
	if (p != 'P' || (t != '5' && t != '6'))
		return false;
	h.channels = t == '6' ? 3 : 1;

	char c = (char) in.get8();
	auto skipSpace = [&]() {
		for (;;)
		{
			while (!in.atEnd() && isSpace(c))
				c = (char) in.get8();
			if (in.atEnd() || c != '#')
				break;
			while (!in.atEnd() && c != '\n' && c != '\r')
				c = (char) in.get8();
		}
	};
	// Values past any limit are kept at one over it, so they are refused
	// instead of wrapping.
	auto integer = [&]() {
		long v = 0;
		while (!in.atEnd() && c >= '0' && c <= '9')
		{
			v = std::min(v * 10 + (c - '0'), 1L << 40);
			c = (char) in.get8();
		}
		return v;
	};
	skipSpace();
	long w = integer();
	skipSpace();
	long hgt = integer();
	skipSpace();
	h.maxValue = integer();
	h.dataStart = in.pos;
	if (w > INT_MAX || hgt > INT_MAX)
		w = hgt = 0;
	h.width = (int) w;
	h.height = (int) hgt;
	return true;
}

// Samples of one byte, or two (most significant first) when the largest
// value is over 255, scaled to 8 bits.
FormatHandler::DecodedImage decodePnm(const unsigned char *data, size_t size, const PnmHeader &h)
{
	if (h.maxValue > 65535)
		throw Exception("Could not decode image with stb_image (%s).", "PNM largest value over 65535");
	if (h.maxValue < 1)
		throw Exception("Could not decode image with stb_image (%s).", "PNM largest value 0");
	if (h.width < 1 || h.height < 1)
		throw Exception("Could not decode image with stb_image (%s).", "bad PNM size");
	ImageData::checkedSize(h.width, h.height);
	const size_t pixels = (size_t) h.width * (size_t) h.height;
	const size_t bytes = h.maxValue > 255 ? 2 : 1;
	if ((size - h.dataStart) / bytes / (size_t) h.channels < pixels)
		throw Exception("Could not decode image with stb_image (%s).", "truncated PNM data");

	FormatHandler::DecodedImage img;
	img.width = h.width;
	img.height = h.height;
	img.size = pixels * 4;
	img.data = (unsigned char *) malloc(img.size);
	if (img.data == nullptr)
		throw Exception("Out of memory");

	const unsigned long maxValue = (unsigned long) h.maxValue;
	const unsigned char *src = data + h.dataStart;
	unsigned char *dst = img.data;
	for (size_t i = 0; i < pixels; i++, dst += 4)
	{
		unsigned char v[3];
		for (int c = 0; c < h.channels; c++, src += bytes)
		{
			unsigned long sample = bytes == 2 ? (unsigned long) ((src[0] << 8) | src[1]) : src[0];
			sample = std::min(sample, maxValue);
			v[c] = (unsigned char) ((sample * 255 + maxValue / 2) / maxValue);
		}
		dst[0] = v[0];
		dst[1] = h.channels == 3 ? v[1] : v[0];
		dst[2] = h.channels == 3 ? v[2] : v[0];
		dst[3] = 255;
	}
	return img;
}

} // anonymous namespace

const char *STBHandler::unsafeInput(const unsigned char *data, size_t size)
{
	if (const char *reason = JpegWalk(data, size).problem(false))
		return reason;
	return HdrWalk(data, size).problem();
}

const char *STBHandler::unsafeHeader(const unsigned char *data, size_t size)
{
	return JpegWalk(data, size).problem(true);
}

bool STBHandler::canDecode(const unsigned char *data, size_t size) const
{
	// stb_image takes its input size as an int.
	if (size == 0 || size > INT_MAX)
		return false;
	// Such a file is stb_image's to refuse, with the reason (decode walks
	// the whole file).
	if (unsafeHeader(data, size) != nullptr)
		return true;
	int w = 0, h = 0, comp = 0;
	return stbi_info_from_memory(data, (int) size, &w, &h, &comp) != 0 && w > 0 && h > 0;
}

bool STBHandler::canEncode(ImageData::EncodedFormat format) const
{
	return format == ImageData::ENCODED_TGA;
}

FormatHandler::DecodedImage STBHandler::decode(const unsigned char *data, size_t size) const
{
	if (size > INT_MAX)
		throw Exception("Could not decode image with stb_image (%s).", "file too large");
	if (const char *reason = unsafeInput(data, size))
		throw Exception("Could not decode image with stb_image (%s).", reason);
	PnmHeader pnm;
	if (readPnmHeader(data, size, pnm))
		return decodePnm(data, size, pnm);

	// Refuse oversized images before stb_image allocates anything for them.
	// stb_image allocates the whole image from the header before reading a
	// pixel, so a file of a few bytes claiming a huge run-length image would
	// cost gigabytes. No format it reads packs more than a few thousand
	// pixels into a byte (GIF's LZW comes closest), so larger claims are
	// refused.
	int w = 0, h = 0, comp = 0;
	if (stbi_info_from_memory(data, (int) size, &w, &h, &comp) != 0)
	{
		ImageData::checkedSize(w, h);
		const uint64_t pixels = (uint64_t) w * (uint64_t) h;
		if (pixels > PLAUSIBLE_FREE_PIXELS && pixels / PLAUSIBLE_PIXELS_PER_BYTE > (uint64_t) size)
			throw Exception("Could not decode image with stb_image (a %dx%d image cannot fit in %zu bytes).", w, h,
			                size);
	}

	DecodedImage img;
	img.data = stbi_load_from_memory(data, (int) size, &img.width, &img.height, &comp, 4);
	if (img.data == nullptr || img.width <= 0 || img.height <= 0)
	{
		stbi_image_free(img.data);
		const char *reason = stbi_failure_reason();
		throw Exception("Could not decode image with stb_image (%s).", reason ? reason : "unknown error");
	}
	img.size = (size_t) img.width * (size_t) img.height * 4;
	return img;
}

FormatHandler::EncodedImage STBHandler::encode(const DecodedImage &img, ImageData::EncodedFormat format) const
{
	if (format != ImageData::ENCODED_TGA)
		throw Exception("Invalid format.");

	// The header keeps sizes in 16 bits; a larger image would be written with
	// truncated sizes and be unreadable.
	if (img.width > MAX_TGA_SIZE || img.height > MAX_TGA_SIZE)
		throw Exception("Cannot encode a %dx%d image as TGA: neither side may exceed %d pixels.", img.width,
		                img.height, MAX_TGA_SIZE);

	const size_t headerSize = 18;
	const size_t pixelBytes = (size_t) img.width * (size_t) img.height * 4;

	EncodedImage out;
	out.size = headerSize + pixelBytes;
	out.data = (unsigned char *) malloc(out.size);
	if (out.data == nullptr)
		throw Exception("Out of memory.");

	unsigned char *h = out.data;
	memset(h, 0, headerSize);
	h[2] = 2;    // uncompressed true-colour
	h[7] = 32;   // colour map entry size
	h[12] = (unsigned char) (img.width & 0xFF);
	h[13] = (unsigned char) (img.width >> 8);
	h[14] = (unsigned char) (img.height & 0xFF);
	h[15] = (unsigned char) (img.height >> 8);
	h[16] = 32;   // bits per pixel
	h[17] = 0x20; // top-left origin: rows stored top to bottom

	// RGBA to BGRA.
	const unsigned char *src = img.data;
	unsigned char *dst = out.data + headerSize;
	for (size_t i = 0; i < pixelBytes; i += 4)
	{
		dst[i + 0] = src[i + 2];
		dst[i + 1] = src[i + 1];
		dst[i + 2] = src[i + 0];
		dst[i + 3] = src[i + 3];
	}
	return out;
}

void STBHandler::free(unsigned char *mem) const
{
	if (mem != nullptr)
		::free(mem);
}

} // ruzuro
} // image
} // voze
