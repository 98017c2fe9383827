// Decoders and encoders of the image module, checked against ImageMagick's
// own decoding of fixtures it made, and against hostile input.

#include "image_test_util.h"

#include "common/Exception.h"
#include "modules/image/ruzuro/PNGHandler.h"
#include "modules/image/ruzuro/STBHandler.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

using namespace voze;
using namespace imagetest;
using voze::image::ImageData;

namespace
{

const int FIXTURE_W = 37;
const int FIXTURE_H = 23;

StrongRef<image::ruzuro::Image> newModule()
{
	return adopt(new image::ruzuro::Image());
}

StrongRef<ImageData> decode(image::Image *m, const std::vector<unsigned char> &bytes, const std::string &name = "test")
{
	Bytes file(bytes);
	return adopt(m->newImageData(&file, name));
}

std::vector<std::string> fixtureList()
{
	std::vector<std::string> names;
	std::ifstream in(fixture("list.txt"));
	std::string line;
	while (std::getline(in, line))
		if (!line.empty())
			names.push_back(line);
	return names;
}

// Largest channel difference a codec may show against ImageMagick: lossless
// formats must match exactly, 16-bit samples may round differently when
// reduced to 8 bits, and JPEG decoders differ in IDCT and chroma upsampling.
int tolerance(const std::string &name)
{
	if (name.rfind("jpeg", 0) == 0)
		return 12;
	if (name.find("16") != std::string::npos)
		return 1;
	return 0;
}

TEST(ImageDecode, MatchesImageMagick)
{
	std::vector<std::string> names = fixtureList();
	ASSERT_GE(names.size(), 20u) << "fixtures missing: " << fixture("list.txt");
	auto m = newModule();

	for (const std::string &name : names)
	{
		SCOPED_TRACE(name);
		std::vector<unsigned char> ref = readFile(fixture(name + ".rgba"));
		ASSERT_EQ(ref.size(), (size_t) FIXTURE_W * FIXTURE_H * 4);

		StrongRef<ImageData> img;
		try
		{
			img = decode(m, readFile(fixture(name)), name);
		}
		catch (const std::exception &e)
		{
			ADD_FAILURE() << "decode failed: " << e.what();
			continue;
		}
		ASSERT_EQ(img->getWidth(), FIXTURE_W);
		ASSERT_EQ(img->getHeight(), FIXTURE_H);
		ASSERT_EQ(img->getSize(), ref.size());

		const unsigned char *px = (const unsigned char *) img->getData();
		int worst = 0, worstAt = -1;
		double total = 0;
		for (size_t i = 0; i < ref.size(); i += 4)
		{
			// Colour under a fully transparent pixel is not meaningful.
			bool clear = ref[i + 3] == 0 && px[i + 3] == 0;
			for (int c = clear ? 3 : 0; c < 4; c++)
			{
				int d = std::abs((int) px[i + c] - (int) ref[i + c]);
				total += d;
				if (d > worst)
				{
					worst = d;
					worstAt = (int) (i / 4);
				}
			}
		}
		EXPECT_LE(worst, tolerance(name)) << "at pixel " << worstAt % FIXTURE_W << "," << worstAt / FIXTURE_W;
		// Lossy decoders may differ here and there, never everywhere.
		EXPECT_LE(total / ref.size(), tolerance(name) > 1 ? 1.5 : 1.0);
	}
}

// Counts decodes while delegating to a real handler.
class SpyHandler : public image::FormatHandler
{
public:
	explicit SpyHandler(image::FormatHandler *h) : inner(h, StrongRef<image::FormatHandler>::ACQUIRE) {}
	bool canDecode(const unsigned char *d, size_t s) const override { return inner->canDecode(d, s); }
	DecodedImage decode(const unsigned char *d, size_t s) const override
	{
		decodes++;
		return inner->decode(d, s);
	}
	void free(unsigned char *mem) const override { inner->free(mem); }
	StrongRef<image::FormatHandler> inner;
	mutable int decodes = 0;
};

TEST(ImageDecode, PngGoesToThePngHandlerOthersToStb)
{
	SpyHandler *png = new SpyHandler(new image::ruzuro::PNGHandler());
	SpyHandler *stb = new SpyHandler(new image::ruzuro::STBHandler());
	image::ruzuro::ImageData::Handlers handlers;
	handlers.emplace_back(png, StrongRef<image::FormatHandler>::ACQUIRE);
	handlers.emplace_back(stb, StrongRef<image::FormatHandler>::ACQUIRE);

	std::vector<unsigned char> pngBytes = readFile(fixture("png_rgba8.png"));
	ASSERT_TRUE(stb->canDecode(pngBytes.data(), pngBytes.size())) << "stb_image could read it too";
	adopt(new image::ruzuro::ImageData(handlers, pngBytes.data(), pngBytes.size(), "a.png"));
	EXPECT_EQ(png->decodes, 1);
	EXPECT_EQ(stb->decodes, 0);

	std::vector<unsigned char> jpg = readFile(fixture("jpeg_444.jpg"));
	adopt(new image::ruzuro::ImageData(handlers, jpg.data(), jpg.size(), "a.jpg"));
	EXPECT_EQ(png->decodes, 1);
	EXPECT_EQ(stb->decodes, 1);
}

TEST(ImageDecode, UnknownFormatNamesTheFile)
{
	auto m = newModule();
	std::string text = "just some text, not an image\n";
	try
	{
		decode(m, std::vector<unsigned char>(text.begin(), text.end()), "notes.txt");
		FAIL() << "decoded text";
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "Could not decode file 'notes.txt' to ImageData: unsupported file format");
	}
	EXPECT_THROW(decode(m, {}, "empty.png"), Exception);
}

// Every fixture cut short or with bytes flipped: decoding either succeeds
// with a consistent image or throws an Exception; it never crashes (the
// sanitizer builds check memory safety).
TEST(ImageDecode, DamagedFilesFailCleanly)
{
	auto m = newModule();
	std::mt19937 rng(1234);
	int failures = 0, total = 0;
	for (const std::string &name : fixtureList())
	{
		SCOPED_TRACE(name);
		const std::vector<unsigned char> good = readFile(fixture(name));
		std::vector<std::vector<unsigned char>> variants;
		for (size_t cut : { (size_t) 1, (size_t) 8, (size_t) 17, (size_t) 33, good.size() / 3, good.size() / 2, good.size() - 1 })
			variants.emplace_back(good.begin(), good.begin() + std::min(cut, good.size()));
		for (int k = 0; k < 40; k++)
		{
			std::vector<unsigned char> bad = good;
			int flips = 1 + (int) (rng() % 4);
			for (int f = 0; f < flips; f++)
				bad[rng() % bad.size()] ^= (unsigned char) (1 + rng() % 255);
			variants.push_back(bad);
		}

		for (const auto &v : variants)
		{
			total++;
			try
			{
				StrongRef<ImageData> img = decode(m, v, name);
				ASSERT_GE(img->getWidth(), 1);
				ASSERT_GE(img->getHeight(), 1);
				ASSERT_EQ(img->getSize(), (size_t) img->getWidth() * img->getHeight() * 4);
			}
			catch (const Exception &e)
			{
				failures++;
				EXPECT_GT(strlen(e.what()), 0u);
			}
		}
	}
	// Most cuts must be detected; the count only guards against a harness
	// that silently decodes nothing.
	EXPECT_GT(failures, 0);
	EXPECT_GT(total, failures);
}

// PNG building blocks for hand-made files.
void putBE32(std::vector<unsigned char> &out, uint32_t v)
{
	for (int s = 24; s >= 0; s -= 8)
		out.push_back((unsigned char) (v >> s));
}

void chunk(std::vector<unsigned char> &png, const char *type, const std::vector<unsigned char> &body)
{
	putBE32(png, (uint32_t) body.size());
	size_t start = png.size();
	png.insert(png.end(), type, type + 4);
	png.insert(png.end(), body.begin(), body.end());
	putBE32(png, (uint32_t) crc32(0, png.data() + start, (uInt) (png.size() - start)));
}

std::vector<unsigned char> zlibOf(const std::vector<unsigned char> &raw)
{
	uLongf size = compressBound((uLong) raw.size());
	std::vector<unsigned char> out(size);
	EXPECT_EQ(compress(out.data(), &size, raw.data(), (uLong) raw.size()), Z_OK);
	out.resize(size);
	return out;
}

// zlib stream of `count` zero bytes, made without holding them in memory.
std::vector<unsigned char> zlibOfZeros(size_t count)
{
	z_stream s = {};
	EXPECT_EQ(deflateInit(&s, 9), Z_OK);
	std::vector<unsigned char> zeros(1 << 20, 0), out, buf(1 << 16);
	size_t left = count;
	int ret;
	do
	{
		if (s.avail_in == 0 && left > 0)
		{
			size_t n = std::min(left, zeros.size());
			s.next_in = zeros.data();
			s.avail_in = (uInt) n;
			left -= n;
		}
		s.next_out = buf.data();
		s.avail_out = (uInt) buf.size();
		ret = deflate(&s, left == 0 && s.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
		out.insert(out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
	} while (ret != Z_STREAM_END);
	deflateEnd(&s);
	return out;
}

// A greyscale 8-bit PNG of w x h whose IDAT holds `idat` and whose
// optional extra chunk comes before it.
std::vector<unsigned char> makePng(uint32_t w, uint32_t h, const std::vector<unsigned char> &idat,
                                   const char *extraType = nullptr, const std::vector<unsigned char> &extra = {})
{
	std::vector<unsigned char> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	std::vector<unsigned char> ihdr;
	putBE32(ihdr, w);
	putBE32(ihdr, h);
	ihdr.insert(ihdr.end(), { 8, 0, 0, 0, 0 }); // depth 8, grey, deflate, no filter, no interlace
	chunk(png, "IHDR", ihdr);
	if (extraType != nullptr)
		chunk(png, extraType, extra);
	chunk(png, "IDAT", idat);
	chunk(png, "IEND", {});
	return png;
}

// Filtered scanlines of a w x h grey image: a zero filter byte per row, then
// the row's samples.
std::vector<unsigned char> greyRows(uint32_t w, uint32_t h, unsigned char value)
{
	std::vector<unsigned char> raw;
	for (uint32_t y = 0; y < h; y++)
	{
		raw.push_back(0);
		raw.insert(raw.end(), w, value);
	}
	return raw;
}

TEST(ImageDecode, HandMadePngDecodes)
{
	auto m = newModule();
	auto img = decode(m, makePng(3, 2, zlibOf(greyRows(3, 2, 200))));
	ASSERT_EQ(img->getWidth(), 3);
	image::pixel p = img->getPixel(2, 1);
	EXPECT_EQ(p.r, 200);
	EXPECT_EQ(p.a, 255);
}

TEST(ImageDecode, PngInflateIsBoundedByTheHeader)
{
	auto m = newModule();
	std::vector<unsigned char> rows = greyRows(3, 2, 7);

	std::vector<unsigned char> longer = rows;
	longer.push_back(0);
	EXPECT_THROW(decode(m, makePng(3, 2, zlibOf(longer))), Exception) << "one byte too many";

	std::vector<unsigned char> shorter(rows.begin(), rows.end() - 1);
	EXPECT_THROW(decode(m, makePng(3, 2, zlibOf(shorter))), Exception) << "one byte too few";

	// A 1x1 image whose data inflates to 256 MiB: refused without ever
	// holding the inflated data.
	std::vector<unsigned char> bomb = makePng(1, 1, zlibOfZeros((size_t) 256 << 20));
	struct rusage before, after;
	getrusage(RUSAGE_SELF, &before);
	EXPECT_THROW(decode(m, bomb), Exception);
	getrusage(RUSAGE_SELF, &after);
	EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak memory grew by KiB";
}

TEST(ImageDecode, PngAncillaryChunksLargerThanThePixelsStillDecode)
{
	// An ICC profile inflates to more than the 1x1 image data does; only the
	// image data is bounded by the header.
	std::vector<unsigned char> iccp = { 'i', 'c', 'c', 0, 0 };
	std::vector<unsigned char> profile = zlibOf(std::vector<unsigned char>(4096, 0x55));
	iccp.insert(iccp.end(), profile.begin(), profile.end());
	auto m = newModule();
	auto img = decode(m, makePng(1, 1, zlibOf(greyRows(1, 1, 9)), "iCCP", iccp));
	EXPECT_EQ(img->getPixel(0, 0).g, 9);
}

TEST(ImageDecode, OversizedImagesAreRefusedBeforeAllocating)
{
	auto m = newModule();
	// 65536 x 65536 RGBA would need 16 GiB; the header alone is enough to say no.
	try
	{
		decode(m, makePng(65536, 65536, zlibOf({ 0 })));
		FAIL() << "decoded";
	}
	catch (const Exception &e)
	{
		EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
	}
}

// A run-length TGA header claiming 20000 x 20000 (1.6 GB as RGBA, under the
// size bound) with a handful of bytes behind it: refused before allocating.
TEST(ImageDecode, TinyFilesCannotClaimHugeImages)
{
	auto m = newModule();
	std::vector<unsigned char> tga = {
		0, 0, 10,                   // no id, no colour map, run-length true colour
		0, 0, 0, 0, 0,              // colour map fields
		0, 0, 0, 0,                 // origin
		0x20, 0x4E, 0x20, 0x4E,     // 20000 x 20000
		32, 8,                      // 32 bits, 8 alpha bits
		0xFF, 1, 2, 3, 4,           // one run of 128 pixels
	};
	try
	{
		decode(m, tga);
		FAIL() << "decoded";
	}
	catch (const Exception &e)
	{
		EXPECT_NE(std::string(e.what()).find("cannot fit"), std::string::npos) << e.what();
	}

	// A legitimately compressed run-length image still decodes: 256 x 256 of
	// one colour in 512 runs.
	std::vector<unsigned char> ok = { 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 32, 8 };
	for (int i = 0; i < 512; i++)
		ok.insert(ok.end(), { 0xFF, 10, 20, 30, 255 });
	auto img = decode(m, ok);
	EXPECT_EQ(img->getWidth(), 256);
	EXPECT_EQ(img->getHeight(), 256);
}

namespace
{

std::vector<unsigned char> bytesOf(const std::string &header, std::vector<unsigned char> body = {})
{
	std::vector<unsigned char> out(header.begin(), header.end());
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

std::string errorOf(image::Image *m, const std::vector<unsigned char> &bytes)
{
	try
	{
		decode(m, bytes);
	}
	catch (const Exception &e)
	{
		return e.what();
	}
	return "";
}

} // anonymous namespace

// Binary PGM/PPM of every depth decode to 8 bits (the ImageMagick fixtures
// hold 8- and 16-bit files); short data and impossible headers are refused
// instead of reading past the samples.
TEST(ImageDecode, BinaryPnmOfAnyDepth)
{
	auto m = newModule();
	struct Case
	{
		const char *name;
		std::vector<unsigned char> bytes;
		int r, g, b; // of the last pixel
	};
	const Case decoded[] = {
		{ "16-bit grey, largest value 1000", bytesOf("P5 2 1 1000\n", { 0x00, 0x00, 0x01, 0xF4 }), 128, 128, 128 },
		{ "16-bit rgb", bytesOf("P6\n# comment\n1 1\n65535\n", { 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00 }), 255, 128, 0 },
		{ "8-bit, largest value 100", bytesOf("P5 1 1 100 ", { 50 }), 128, 128, 128 },
		{ "16-bit sample over the largest value", bytesOf("P5 1 1 300\n", { 0x7F, 0xFF }), 255, 255, 255 },
	};
	for (const Case &c : decoded)
	{
		SCOPED_TRACE(c.name);
		auto img = decode(m, c.bytes);
		image::pixel p = img->getPixel(img->getWidth() - 1, 0);
		EXPECT_EQ(p.r, c.r);
		EXPECT_EQ(p.g, c.g);
		EXPECT_EQ(p.b, c.b);
		EXPECT_EQ(p.a, 255);
	}

	// A 3000x3000 16-bit PPM cut short crashed stb_image's converter.
	std::vector<unsigned char> big = bytesOf("P6 3000 3000 65535\n", std::vector<unsigned char>(3000 * 3000 * 6, 0x40));
	auto img = decode(m, big);
	EXPECT_EQ(img->getPixel(2999, 2999).g, 64);
	big.resize(big.size() / 2);
	EXPECT_NE(errorOf(m, big).find("truncated PNM data"), std::string::npos);

	const std::pair<const char *, std::vector<unsigned char>> refused[] = {
		{ "truncated PNM data", bytesOf("P5 4 4 65535\n", { 1, 2, 3 }) },
		{ "truncated PNM data", bytesOf("P6 2 2 255\n", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }) },
		{ "PNM largest value 0", bytesOf("P5 1 1 0\n", { 0 }) },
		{ "too large", bytesOf("P5 99999999 99999999 65535\n", { 0, 0 }) },
	};
	for (const auto &c : refused)
	{
		SCOPED_TRACE(c.first);
		EXPECT_NE(errorOf(m, c.second).find(c.first), std::string::npos) << errorOf(m, c.second);
	}
}

namespace
{

// A Radiance HDR header for run-length scanlines of the given size.
std::vector<unsigned char> hdr(int width, int height, std::vector<unsigned char> scanlines)
{
	std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
	return bytesOf(header, std::move(scanlines));
}

// One run-length scanline of `width` pixels (at most 127) of one colour:
// red as a copy of `width` bytes, green, blue and the exponent as one run
// each.
std::vector<unsigned char> hdrRow(int width, std::vector<unsigned char> rgbe)
{
	std::vector<unsigned char> row = { 2, 2, (unsigned char) (width >> 8), (unsigned char) width };
	row.push_back((unsigned char) width);
	row.insert(row.end(), width, rgbe[0]);
	for (int c = 1; c < 4; c++)
		row.insert(row.end(), { (unsigned char) (128 + width), rgbe[c] });
	return row;
}

} // anonymous namespace

// stb_image loops for ever on a run count of 0, which is also what it reads
// past the end of the data: such files are refused before it sees them.
TEST(ImageDecode, RunLengthHdrThatWouldHangIsRefused)
{
	auto m = newModule();
	std::vector<unsigned char> good = hdr(100, 2, hdrRow(100, { 128, 64, 0, 129 }));
	std::vector<unsigned char> second = hdrRow(100, { 128, 64, 0, 129 });
	good.insert(good.end(), second.begin(), second.end());
	auto img = decode(m, good);
	ASSERT_EQ(img->getWidth(), 100);
	image::pixel a = img->getPixel(0, 0), b = img->getPixel(99, 1);
	EXPECT_GT(a.r, a.g);
	EXPECT_EQ(a.b, 0);
	EXPECT_EQ(a.r, b.r);

	// Cut inside the first scanline's copy of red: stb_image reads zeros for
	// the rest of it, then a count of 0 for green.
	std::vector<unsigned char> truncated = good;
	truncated.resize(120);
	std::vector<unsigned char> zeroCount = hdr(16, 1, { 2, 2, 0, 16, 0 });
	const std::pair<const char *, std::vector<unsigned char>> refused[] = {
		{ "truncated RLE data in HDR", truncated },
		{ "truncated RLE data in HDR", hdr(400, 300, { 2, 2, 1, 144, 0x85, 1 }) },
		{ "bad RLE data in HDR", zeroCount },
	};
	for (const auto &c : refused)
	{
		SCOPED_TRACE(c.first);
		std::string e = errorOf(m, c.second);
		EXPECT_NE(e.find(c.first), std::string::npos) << "error: " << e << " (" << c.second.size() << " bytes)";
	}
}

namespace
{

// A DHT segment for table 3 (AC) with `codes` codes: one or two of 15 bits,
// the rest 16 bits, so that the lengths themselves are consistent.
std::vector<unsigned char> huffmanSegment(int codes)
{
	int sixteen = std::min(codes, 255);
	int length = 2 + 17 + codes;
	std::vector<unsigned char> s = { 0xFF, 0xC4, (unsigned char) (length >> 8), (unsigned char) length, 0x13 };
	s.insert(s.end(), 14, 0);
	s.push_back((unsigned char) (codes - sixteen));
	s.push_back((unsigned char) sixteen);
	s.insert(s.end(), codes, 0);
	return s;
}

// Where the last marker `m` (0xFF m) of a JPEG starts.
size_t lastMarker(const std::vector<unsigned char> &jpg, unsigned char m)
{
	for (size_t i = jpg.size() - 1; i > 0; i--)
		if (jpg[i - 1] == 0xFF && jpg[i] == m)
			return i - 1;
	return 0;
}

std::vector<unsigned char> inserted(std::vector<unsigned char> jpg, size_t at, const std::vector<unsigned char> &bytes)
{
	jpg.insert(jpg.begin() + at, bytes.begin(), bytes.end());
	return jpg;
}

// Where each scan header (0xFF 0xDA) of a well-formed JPEG starts.
std::vector<size_t> scanHeaders(const std::vector<unsigned char> &jpg)
{
	std::vector<size_t> out;
	size_t i = 2;
	while (i + 4 <= jpg.size() && jpg[i] == 0xFF && jpg[i + 1] != 0xD9)
	{
		size_t next = i + 2 + (jpg[i + 2] << 8 | jpg[i + 3]);
		if (jpg[i + 1] == 0xDA)
		{
			out.push_back(i);
			while (next + 1 < jpg.size() &&
			       !(jpg[next] == 0xFF && jpg[next + 1] != 0 && (jpg[next + 1] < 0xD0 || jpg[next + 1] > 0xD7)))
				next++;
		}
		i = next;
	}
	return out;
}

// The table selectors of a scan's components: DC in the high half, AC in the
// low half; then its spectral start and successive approximation.
unsigned char &selector(std::vector<unsigned char> &jpg, size_t scan, int component)
{
	return jpg[scan + 6 + 2 * component];
}
int components(const std::vector<unsigned char> &jpg, size_t scan)
{
	return jpg[scan + 4];
}
int spectralStart(const std::vector<unsigned char> &jpg, size_t scan)
{
	return jpg[scan + 5 + 2 * components(jpg, scan)];
}
int approximationHigh(const std::vector<unsigned char> &jpg, size_t scan)
{
	return jpg[scan + 7 + 2 * components(jpg, scan)] >> 4;
}

} // anonymous namespace

// stb_image does not clear its decoder state, so a scan that decodes with a
// Huffman table the file never defined would look symbols up through stale
// heap memory, far outside the table. Such files are refused; the selectors
// a scan does not decode with (AC in a progressive DC scan, DC in a DC
// refinement scan) may name anything.
TEST(ImageDecode, JpegScansUsingUndefinedHuffmanTablesAreRefused)
{
	auto m = newModule();
	std::vector<unsigned char> base = readFile(fixture("jpeg_444.jpg"));
	std::vector<unsigned char> progressive = readFile(fixture("jpeg_progressive.jpg"));
	std::vector<size_t> baseScans = scanHeaders(base), progressiveScans = scanHeaders(progressive);
	ASSERT_EQ(baseScans.size(), 1u);
	ASSERT_GT(progressiveScans.size(), 2u);
	auto firstScan = [&](bool ac, int refinement) {
		for (size_t s : progressiveScans)
			if ((spectralStart(progressive, s) != 0) == ac && (approximationHigh(progressive, s) != 0) == refinement)
				return s;
		return (size_t) 0;
	};
	size_t acScan = firstScan(true, false), dcScan = firstScan(false, false), dcRefinement = firstScan(false, true);
	ASSERT_NE(acScan, 0u);
	ASSERT_NE(dcScan, 0u);
	ASSERT_NE(dcRefinement, 0u);

	// Table 3 is never defined by these files.
	auto with = [](std::vector<unsigned char> jpg, size_t scan, unsigned char keep, unsigned char set) {
		for (int c = 0; c < components(jpg, scan); c++)
			selector(jpg, scan, c) = (unsigned char) ((selector(jpg, scan, c) & keep) | set);
		return jpg;
	};
	struct Case
	{
		const char *what;
		std::vector<unsigned char> bytes;
	} refused[] = {
		{ "sequential scan, AC table", with(base, baseScans[0], 0xF0, 0x03) },
		{ "sequential scan, DC table", with(base, baseScans[0], 0x0F, 0x30) },
		{ "progressive AC scan", with(progressive, acScan, 0xF0, 0x03) },
		{ "progressive first DC scan", with(progressive, dcScan, 0x0F, 0x30) },
	};
	for (const Case &c : refused)
	{
		SCOPED_TRACE(c.what);
		try
		{
			decode(m, c.bytes, "a.jpg");
			ADD_FAILURE() << "decoded";
		}
		catch (const Exception &e)
		{
			EXPECT_NE(std::string(e.what()).find("not defined"), std::string::npos) << e.what();
		}
	}

	auto plain = decode(m, progressive);
	for (const auto &bytes : { with(progressive, dcScan, 0xF0, 0x03), with(progressive, dcRefinement, 0x0F, 0x30) })
	{
		auto img = decode(m, bytes, "a.jpg");
		ASSERT_EQ(img->getSize(), plain->getSize());
		EXPECT_EQ(memcmp(img->getData(), plain->getData(), plain->getSize()), 0);
	}
}

// stb_image writes the codes of a Huffman table past its 256-entry arrays,
// over the rest of its decoder state, if a file claims more; such files are
// refused wherever the table stands (before the frame, behind padding and
// fill bytes, between progressive scans, after the last scan), while a full
// table of 256 codes and table-like bytes inside another segment are fine.
TEST(ImageDecode, JpegHuffmanTablesOver256CodesAreRefused)
{
	auto m = newModule();
	std::vector<unsigned char> base = readFile(fixture("jpeg_444.jpg"));
	std::vector<unsigned char> progressive = readFile(fixture("jpeg_progressive.jpg"));
	ASSERT_GT(base.size(), 100u);
	ASSERT_GT(progressive.size(), 100u);
	ASSERT_GT(lastMarker(progressive, 0xDA), 2u);
	std::vector<unsigned char> tooMany = huffmanSegment(257);

	// A comment, padding, and fill bytes before the marker.
	std::vector<unsigned char> padded = { 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0x00, 0x00, 0xFF, 0xFF };
	padded.insert(padded.end(), tooMany.begin() + 1, tooMany.end());

	struct Case
	{
		const char *where;
		std::vector<unsigned char> bytes;
	} refused[] = {
		{ "before the frame", inserted(base, 2, tooMany) },
		{ "behind padding and fill bytes", inserted(base, 2, padded) },
		{ "between progressive scans", inserted(progressive, lastMarker(progressive, 0xDA), tooMany) },
		{ "after the last scan", inserted(base, lastMarker(base, 0xD9), tooMany) },
	};
	for (const Case &c : refused)
	{
		SCOPED_TRACE(c.where);
		EXPECT_NE(image::ruzuro::STBHandler::unsafeInput(c.bytes.data(), c.bytes.size()), nullptr);
		try
		{
			decode(m, c.bytes, "a.jpg");
			ADD_FAILURE() << "decoded";
		}
		catch (const Exception &e)
		{
			EXPECT_NE(std::string(e.what()).find("more than 256 codes"), std::string::npos) << e.what();
		}
	}

	// Inside a comment the same bytes are only text.
	std::vector<unsigned char> comment = { 0xFF, 0xFE, (unsigned char) ((tooMany.size() + 2) >> 8),
	                                       (unsigned char) (tooMany.size() + 2) };
	comment.insert(comment.end(), tooMany.begin(), tooMany.end());
	auto plain = decode(m, base);
	for (const auto &bytes : { inserted(base, 2, huffmanSegment(256)), inserted(base, 2, comment) })
	{
		auto img = decode(m, bytes, "a.jpg");
		ASSERT_EQ(img->getSize(), plain->getSize());
		EXPECT_EQ(memcmp(img->getData(), plain->getData(), plain->getSize()), 0);
	}
}

TEST(ImageDataSize, CheckedSizeTable)
{
	struct Case
	{
		int64_t w, h;
		bool ok;
	};
	const Case cases[] = {
		{ 1, 1, true },
		{ 0, 10, false },
		{ 10, 0, false },
		{ -1, 5, false },
		{ 32768, 16384, true },  // exactly 2^31 bytes
		{ 32768, 16385, false }, // one row more
		{ 65536, 65536, false },
		{ 1, (int64_t) 1 << 31, false },
		{ (int64_t) 1 << 40, 1, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		if (c.ok)
			EXPECT_EQ(ImageData::checkedSize(c.w, c.h), (size_t) (c.w * c.h * 4));
		else
			EXPECT_THROW(ImageData::checkedSize(c.w, c.h), Exception);
	}
	EXPECT_STREQ([] {
		try { ImageData::checkedSize(0, 10); } catch (const Exception &e) { return std::string(e.what()); }
		return std::string();
	}().c_str(), "Invalid image size.");
}

// The encoded bytes of an image.
std::vector<unsigned char> encode(ImageData *img, ImageData::EncodedFormat format)
{
	auto file = adopt(img->encode(format, "out"));
	const unsigned char *p = (const unsigned char *) file->getData();
	return std::vector<unsigned char>(p, p + file->getSize());
}

StrongRef<ImageData> pattern(image::Image *m, int w, int h)
{
	auto img = adopt(m->newImageData(w, h));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			img->setPixel(x, y, { (uint8_t) (x * 7), (uint8_t) (y * 13), (uint8_t) (x ^ y), (uint8_t) (255 - x - y) });
	return img;
}

TEST(ImageEncode, PngRoundTrip)
{
	auto m = newModule();
	auto img = pattern(m, 19, 11);
	std::vector<unsigned char> png = encode(img, ImageData::ENCODED_PNG);
	ASSERT_GT(png.size(), 8u);
	EXPECT_EQ(memcmp(png.data(), "\x89PNG", 4), 0);
	auto back = decode(m, png);
	ASSERT_EQ(back->getWidth(), 19);
	ASSERT_EQ(back->getHeight(), 11);
	EXPECT_EQ(memcmp(back->getData(), img->getData(), img->getSize()), 0);
}

TEST(ImageEncode, TgaLayoutAndRoundTrip)
{
	auto m = newModule();
	auto img = adopt(m->newImageData(2, 1));
	img->setPixel(0, 0, { 1, 2, 3, 4 });
	img->setPixel(1, 0, { 5, 6, 7, 8 });
	std::vector<unsigned char> tga = encode(img, ImageData::ENCODED_TGA);
	const std::vector<unsigned char> expected = {
		0, 0, 2, 0, 0, 0, 0, 32, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x20, // header
		3, 2, 1, 4, 7, 6, 5, 8,                                   // BGRA
	};
	EXPECT_EQ(tga, expected);

	auto big = pattern(m, 23, 17);
	auto back = decode(m, encode(big, ImageData::ENCODED_TGA));
	EXPECT_EQ(memcmp(back->getData(), big->getData(), big->getSize()), 0);
}

TEST(ImageEncode, TgaRefusesSidesOver65535)
{
	auto m = newModule();
	for (auto wh : { std::make_pair(65536, 1), std::make_pair(1, 65536) })
	{
		auto img = adopt(m->newImageData(wh.first, wh.second));
		EXPECT_THROW(encode(img, ImageData::ENCODED_TGA), Exception);
	}
	auto edge = adopt(m->newImageData(65535, 1));
	EXPECT_EQ(encode(edge, ImageData::ENCODED_TGA).size(), 18u + 65535 * 4);
}

TEST(ImageEncode, UnknownFormatIsRefused)
{
	auto m = newModule();
	auto img = adopt(m->newImageData(1, 1));
	try
	{
		encode(img, ImageData::ENCODED_MAX_ENUM);
		FAIL();
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "No suitable image encoder for unknown format.");
	}
}

} // anonymous namespace
