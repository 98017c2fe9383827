// Compressed texture containers built byte by byte: the level layout each
// header implies, the messages for what is refused, and headers that lie
// about sizes (no read past the data, no allocation from a wrapped size, no
// endless loop over a huge level count).

#include "common/Exception.h"
#include "modules/image/ruzuro/CompressedHandlers.h"
#include "modules/image/ruzuro/Image.h"
#include "image_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace voze;
using imagetest::Bytes;
typedef image::CompressedImageData CID;
typedef std::vector<unsigned char> Buf;

namespace
{

// Stores v as four bytes at offset at, least significant byte first unless big is set. The buffer
// grows with zero bytes when it is too short, so a builder can skip header fields and leave them
// zero. For v = 0x04030201 the bytes are 01 02 03 04, or 04 03 02 01 with big.
void put32(Buf &b, size_t at, uint32_t v, bool big = false)
{
	if (b.size() < at + 4)
		b.resize(at + 4);
	for (int i = 0; i < 4; i++)
		b[at + (big ? 3 - i : i)] = (unsigned char) (v >> (8 * i));
}

// Adds n bytes of payload behind a header. The default fill is the value the first test looks for
// at the start of each level, so changing it here means changing that check too.
void append(Buf &b, size_t n, unsigned char fill = 0x5A)
{
	b.insert(b.end(), n, fill);
}

// Builds a DDS file whose payload length, data, is independent of the width, height and level
// count in the header, which lets a case claim more than it delivers. A dxgi of 0 or more selects
// the extended header and ignores fourcc, so those callers may pass null for it.
Buf dds(const char *fourcc, uint32_t w, uint32_t h, uint32_t mips, size_t data, int dxgi = -1,
        uint32_t dimension = 3, uint32_t arraySize = 1)
{
	// The 4-byte tag and the 124-byte header make 128 bytes; the DX10 extension adds five 32-bit
	// words, 148 in all. Fields not set below stay zero.
	Buf b(dxgi >= 0 ? 148 : 128, 0);
	memcpy(b.data(), "DDS ", 4);
	put32(b, 4, 124);
	put32(b, 12, h);
	put32(b, 16, w);
	put32(b, 28, mips);
	put32(b, 76, 32);
	put32(b, 80, 0x4);
	// The choice is made before the copy, so a null fourcc is not read when the DX10 tag is used.
	memcpy(b.data() + 84, dxgi >= 0 ? "DX10" : fourcc, 4);
	if (dxgi >= 0)
	{
		// The extension starts right behind the basic header. The words at 136 and 144 are left
		// zero.
		put32(b, 128, (uint32_t) dxgi);
		put32(b, 132, dimension);
		put32(b, 140, arraySize);
	}
	append(b, data);
	return b;
}

// Describes a version 3 PVR file. The defaults form a valid one: a single 4x4 DXT1 level, which is
// one 8-byte block. Cases copy it and change the fields they are about.
struct PVR3
{
	uint64_t pixelFormat = 7; // DXT1
	uint32_t colourSpace = 0, channelType = 0, w = 4, h = 4, depth = 1, surfaces = 1, faces = 1, mips = 1,
	         metadata = 0;
	// Number of bytes behind the 52-byte header, metadata included: with 5 bytes of metadata and
	// three 8-byte levels it has to be 5 + 24.
	size_t data = 8;
	bool big = false;

	Buf bytes() const
	{
		Buf b;
		// In little-endian order this word gives the bytes 'P', 'V', 'R', 3; in a big-endian file
		// they appear reversed, which is how the byte order can be told.
		put32(b, 0, 0x03525650, big);
		put32(b, 4, 0, big);
		// The pixel format is one 64-bit value, so a big-endian file has its high half first. For
		// format 7 the word at 8 is then 0 and the word at 12 is 7, the reverse of the
		// little-endian layout.
		put32(b, big ? 12 : 8, (uint32_t) pixelFormat, big);
		put32(b, big ? 8 : 12, (uint32_t) (pixelFormat >> 32), big);
		// Height comes before width in the file. The nine words fill offsets 16 to 51, which
		// completes the 52-byte header.
		uint32_t rest[] = { colourSpace, channelType, h, w, depth, surfaces, faces, mips, metadata };
		for (int i = 0; i < 9; i++)
			put32(b, 16 + 4 * i, rest[i], big);
		append(b, data);
		return b;
	}
};

// Builds a version 2 PVR file: a 52-byte header, again with height before width, then data bytes
// of payload. As in the other builders, the payload length is not derived from the size or level
// count.
Buf pvr2(uint32_t type, uint32_t w, uint32_t h, uint32_t mips, size_t data, bool big = false)
{
	Buf b(52, 0);
	put32(b, 0, 52, big);
	put32(b, 4, h, big);
	put32(b, 8, w, big);
	put32(b, 12, mips, big);
	put32(b, 16, type, big);
	// The tag is copied as text, so put32 cannot swap it; the reversed spelling is what a
	// big-endian writer of the same 32-bit word would leave.
	memcpy(b.data() + 44, big ? "!RVP" : "PVR!", 4);
	append(b, data);
	return b;
}

// Describes a KTX file, by default one 4x4 DXT1 level of 8 bytes. The mips field and the levels
// list are independent: the header can claim 0xFFFFFFFF levels while a single one is written.
// Likewise kv only sets the header's length field, and no key/value bytes follow it.
struct KTX
{
	uint32_t internal = 0x83F0, w = 4, h = 4, depth = 0, arrays = 0, faces = 1, mips = 0, kv = 0;
	std::vector<uint32_t> levels = { 8 };
	bool big = false;

	Buf bytes() const
	{
		const unsigned char id[12] = { 0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A };
		Buf b(id, id + 12);
		// Written in the file's own byte order, so a reader that finds 0x01020304 here knows it
		// must swap the other words.
		put32(b, 12, 0x04030201, big);
		// Twelve words from offset 16 to 63. The first level's size word is therefore at 64 and
		// its data at 68, offsets the tests below rely on when they patch or compare levels.
		uint32_t fields[] = { 0, 1, 0, internal, 0x1907, w, h, depth, arrays, faces, mips, kv };
		for (int i = 0; i < 12; i++)
			put32(b, 16 + 4 * i, fields[i], big);
		for (uint32_t s : levels)
		{
			// Writing at the current end makes put32 grow the buffer, so this appends the size
			// word. It holds the size without padding.
			put32(b, b.size(), s, big);
			// The data is padded to a multiple of 4 so that the next size word stays aligned: a
			// size of 5 would take 8 bytes, while 8 stays 8.
			append(b, (s + 3) / 4 * 4);
		}
		return b;
	}
};

// Builds a PKM file with a 16-byte header. Its 16-bit sizes are big-endian, and width and height
// are stored twice, once for the padded and once for the real size; both get the same values here,
// so callers pass multiples of 4.
Buf pkm(char version, int type, int w, int h, size_t data)
{
	Buf b = { 'P', 'K', 'M', ' ', (unsigned char) version, '0', 0, (unsigned char) type,
	          (unsigned char) (w >> 8), (unsigned char) w, (unsigned char) (h >> 8), (unsigned char) h,
	          (unsigned char) (w >> 8), (unsigned char) w, (unsigned char) (h >> 8), (unsigned char) h };
	append(b, data);
	return b;
}

// Builds an .astc file: 4 bytes of magic, 3 of block size and 9 of image size make a 16-byte
// header.
Buf astc(int bw, int bh, int bd, uint32_t w, uint32_t h, uint32_t d, size_t data)
{
	Buf b;
	put32(b, 0, 0x5CA1AB13);
	b.push_back((unsigned char) bw);
	b.push_back((unsigned char) bh);
	b.push_back((unsigned char) bd);
	// Sizes are 24-bit little-endian, so 0xFFFFFF is the largest that fits and higher bits are
	// dropped.
	for (uint32_t v : { w, h, d })
		for (int i = 0; i < 3; i++)
			b.push_back((unsigned char) (v >> (8 * i)));
	append(b, data);
	return b;
}

// One module shared by the tests here, created on the first call and kept until the process ends.
image::ruzuro::Image &module()
{
	static image::ruzuro::Image *m = new image::ruzuro::Image();
	return *m;
}

// Outcome of load: either error is filled in or data is set. It owns one reference to data and
// gives it up on destruction, so pass it by reference; a copy would release the same reference
// twice.
struct Result
{
	std::string error;
	CID *data = nullptr;
	~Result()
	{
		if (data)
			data->release();
	}
};

// The file goes as soon as the data is made, as a game's temporary FileData
// would: data that reads its levels in place must keep the bytes itself.
void load(const Buf &b, Result &r)
{
	Bytes *file = new Bytes(b);
	try
	{
		r.data = module().newCompressedData(file);
	}
	catch (const Exception &e)
	{
		r.error = e.what();
	}
	// Placed after the catch so that our reference is dropped on failure as well as on success.
	file->release();
}

// One row of the table below. When error is set, the test stops after checking the message, so
// format, levels and sRGB count only for files that load.
struct Case
{
	const char *name;
	std::function<Buf()> make;
	const char *error;                              // expected message, or null
	const char *format;                             // when loaded
	std::vector<std::vector<int>> levels;           // {w, h, size} each
	bool sRGB;
};

} // anonymous namespace

TEST(CompressedData, HeadersGiveTheirLevelsOrTheirMessages)
{
	// The lambdas capture this by reference and edit a copy, so it must outlive the table and stay
	// unchanged.
	PVR3 p;
	// Expected sizes count whole blocks, rounded up. DXT5 at 8x8 is 2x2 blocks of 16 bytes, 64 in
	// all, and the 4x4, 2x2 and 1x1 levels take one block each. ASTC 12x12 over 13x13 also needs
	// 2x2 blocks, 64 bytes. The DXT1 chain cut short needs 32 + 8 + 8 + 8 = 56 bytes and has 55,
	// which refuses the whole file, not just the last level. Absurd level counts come with data
	// for 40 levels in the DDS and PVR3 cases, so the data runs out long before the count does.
	const std::vector<Case> cases = {
		{ "DDS DXT1 4x4, count 0: one level", [] { return dds("DXT1", 4, 4, 0, 8); }, nullptr, "DXT1", { { 4, 4, 8 } }, false },
		{ "DDS chain 8x8", [] { return dds("DXT5", 8, 8, 4, 64 + 3 * 16); }, nullptr, "DXT5", { { 8, 8, 64 }, { 4, 4, 16 }, { 2, 2, 16 }, { 1, 1, 16 } }, false },
		{ "DDS ATI2 is BC5", [] { return dds("ATI2", 4, 4, 1, 16); }, nullptr, "BC5", { { 4, 4, 16 } }, false },
		{ "DDS last level cut short", [] { return dds("DXT1", 8, 8, 4, 32 + 8 + 8 + 7); },
		  "Could not parse compressed data: No readable texture data.", nullptr, {}, false },
		{ "DX10 99 is BC7 sRGB", [] { return dds(nullptr, 4, 4, 1, 16, 99); }, nullptr, "BC7", { { 4, 4, 16 } }, true },
		{ "DX10 72 is plain DXT1", [] { return dds(nullptr, 4, 4, 1, 8, 72); }, nullptr, "DXT1", { { 4, 4, 8 } }, false },
		{ "DX10 96 is BC6hs of 16-byte blocks", [] { return dds(nullptr, 4, 4, 1, 16, 96); }, nullptr, "BC6hs", { { 4, 4, 16 } }, false },
		{ "DX10 array", [] { return dds(nullptr, 4, 4, 1, 16, 98, 3, 2); },
		  "Could not parse compressed data: Unsupported format.", nullptr, {}, false },
		{ "DX10 3D texture", [] { return dds(nullptr, 4, 4, 1, 16, 98, 4); },
		  "Could not parse compressed data: Unsupported format.", nullptr, {}, false },
		{ "DDS huge size on a tiny file", [] { return dds("DXT1", 0x7FFFFFFF, 0x7FFFFFFF, 1, 8); },
		  "Could not parse compressed data: No readable texture data.", nullptr, {}, false },
		{ "DDS negative size", [] { return dds("DXT1", 0x80000000u, 4, 1, 8); },
		  "Could not parse compressed data: No readable texture data.", nullptr, {}, false },
		{ "DDS absurd level count", [] { return dds("DXT1", 1, 1, 0xFFFFFFFF, 8 * 40); },
		  "Could not parse compressed data: No readable texture data.", nullptr, {}, false },

		{ "PVR3 PVRTC 4bpp 4x4 is one 8x8 minimum", [&] { PVR3 q = p; q.pixelFormat = 3; q.data = 32; return q.bytes(); },
		  nullptr, "PVR1rgba4", { { 4, 4, 32 } }, false },
		{ "PVR3 big-endian with metadata and sRGB", [&] { PVR3 q = p; q.big = true; q.metadata = 5; q.colourSpace = 1; q.mips = 3; q.data = 5 + 24; return q.bytes(); },
		  nullptr, "DXT1", { { 4, 4, 8 }, { 2, 2, 8 }, { 1, 1, 8 } }, true },
		{ "PVR3 signed channel type", [&] { PVR3 q = p; q.pixelFormat = 25; q.channelType = 5; return q.bytes(); },
		  nullptr, "EACrs", { { 4, 4, 8 } }, false },
		{ "PVR3 ASTC 12x12", [&] { PVR3 q = p; q.pixelFormat = 40; q.w = q.h = 13; q.data = 64; return q.bytes(); },
		  nullptr, "ASTC12x12", { { 13, 13, 64 } }, false },
		{ "PVR3 cube map", [&] { PVR3 q = p; q.faces = 6; q.data = 48; return q.bytes(); },
		  "Cubemap textures in PVR files are not supported.", nullptr, {}, false },
		{ "PVR3 texture array", [&] { PVR3 q = p; q.surfaces = 2; q.data = 16; return q.bytes(); },
		  "Texture arrays in PVR files are not supported.", nullptr, {}, false },
		{ "PVR3 depth", [&] { PVR3 q = p; q.depth = 2; q.data = 16; return q.bytes(); },
		  "Image depths greater than 1 in PVR files are unsupported.", nullptr, {}, false },
		{ "PVR3 uncompressed layout", [&] { PVR3 q = p; q.pixelFormat = 0x0808080861626772ull; return q.bytes(); },
		  "Could not parse PVR file: unsupported image format.", nullptr, {}, false },
		{ "PVR3 short data", [&] { PVR3 q = p; q.data = 7; return q.bytes(); },
		  "Could not parse PVR file: invalid size calculation.", nullptr, {}, false },
		{ "PVR3 huge metadata", [&] { PVR3 q = p; q.metadata = 0xFFFFFFF0; return q.bytes(); },
		  "Could not parse PVR file: invalid size calculation.", nullptr, {}, false },
		{ "PVR3 huge size", [&] { PVR3 q = p; q.w = q.h = 0xFFFFFFFF; return q.bytes(); },
		  "Could not parse PVR file: invalid size calculation.", nullptr, {}, false },
		{ "PVR3 size wrapping 64 bits", [&] { PVR3 q = p; q.w = q.h = 0x7FFFFFFF; q.pixelFormat = 40; return q.bytes(); },
		  "Could not parse PVR file: invalid size calculation.", nullptr, {}, false },
		{ "PVR3 absurd level count", [&] { PVR3 q = p; q.w = q.h = 1; q.mips = 0xFFFFFFFF; q.data = 8 * 40; return q.bytes(); },
		  "Could not parse PVR file: invalid size calculation.", nullptr, {}, false },
		{ "PVR2 ETC1", [] { return pvr2(0x36, 4, 4, 1, 8); }, nullptr, "ETC1", { { 4, 4, 8 } }, false },
		{ "PVR2 big-endian DXT5, 0 counts the top level", [] { return pvr2(0x24, 4, 4, 0, 16, true); },
		  nullptr, "DXT5", { { 4, 4, 16 } }, false },
		{ "PVR2 unknown type", [] { return pvr2(0x10, 4, 4, 1, 8); },
		  "Could not parse PVR file: unsupported image format.", nullptr, {}, false },

		{ "KTX ETC2 sRGB with padding", [] { KTX k; k.internal = 0x9275; k.w = k.h = 2; k.mips = 2; k.levels = { 8, 8 }; return k.bytes(); },
		  nullptr, "ETC2rgb", { { 2, 2, 8 }, { 1, 1, 8 } }, true },
		{ "KTX ASTC sRGB range", [] { KTX k; k.internal = 0x93D4; k.w = k.h = 6; k.levels = { 16 }; return k.bytes(); },
		  nullptr, "ASTC6x6", { { 6, 6, 16 } }, true },
		{ "KTX more than 32 levels", [] { KTX k; k.w = k.h = 1; k.mips = 40; k.levels.assign(40, 8); return k.bytes(); },
		  nullptr, "DXT1", std::vector<std::vector<int>>(40, { 1, 1, 8 }), false },
		{ "KTX RGBA DXT1", [] { KTX k; k.internal = 0x83F1; k.faces = 6; return k.bytes(); },
		  "Unsupported image format in KTX file.", nullptr, {}, false },
		{ "KTX array before depth", [] { KTX k; k.arrays = 2; k.depth = 2; return k.bytes(); },
		  "Texture arrays in KTX files are not supported.", nullptr, {}, false },
		{ "KTX depth", [] { KTX k; k.depth = 2; return k.bytes(); },
		  "3D textures in KTX files are not supported.", nullptr, {}, false },
		{ "KTX cube map", [] { KTX k; k.faces = 6; return k.bytes(); },
		  "Cubemap textures in KTX files are not supported.", nullptr, {}, false },
		{ "KTX huge key/value block", [] { KTX k; k.kv = 0xFFFFFFFF; return k.bytes(); },
		  "Could not parse KTX file: unexpected EOF.", nullptr, {}, false },
		{ "KTX huge image size", [] { Buf b = KTX().bytes(); put32(b, 64, 0xFFFFFFFC); return b; },
		  "Could not parse KTX file: unexpected EOF.", nullptr, {}, false },
		{ "KTX absurd level count", [] { KTX k; k.mips = 0xFFFFFFFF; return k.bytes(); },
		  "Could not parse KTX file: unexpected EOF.", nullptr, {}, false },

		{ "PKM v2 type 3", [] { return pkm('2', 3, 4, 4, 16); }, nullptr, "ETC2rgba", { { 4, 4, 16 } }, false },
		{ "PKM type 9", [] { return pkm('2', 9, 4, 4, 16); },
		  "Could not parse PKM file: unsupported texture format.", nullptr, {}, false },

		{ "ASTC 6x6 over 7x7", [] { return astc(6, 6, 1, 7, 7, 1, 64); }, nullptr, "ASTC6x6", { { 7, 7, 64 } }, false },
		{ "ASTC 3x3 blocks", [] { return astc(3, 3, 1, 7, 7, 1, 64); },
		  "Could not parse .astc file: unsupported ASTC format 3x3x1.", nullptr, {}, false },
		{ "ASTC 3D blocks", [] { return astc(4, 4, 4, 4, 4, 4, 16); },
		  "Could not parse .astc file: unsupported ASTC format 4x4x4.", nullptr, {}, false },
		{ "ASTC short", [] { return astc(4, 4, 1, 8, 8, 1, 63); },
		  "Could not parse .astc file: file is too small.", nullptr, {}, false },
		{ "ASTC huge in every dimension", [] { return astc(4, 4, 1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 16); },
		  "Could not parse .astc file: file is too small.", nullptr, {}, false },
		{ "ASTC block depth 0", [] { return astc(4, 4, 0, 4, 4, 1, 16); },
		  "Could not parse compressed data: No valid data?", nullptr, {}, false },

		{ "plain text", [] { return Buf(100, 'x'); }, "Could not parse compressed data: Unknown format.", nullptr, {}, false },
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Result r;
		Buf b = c.make();
		load(b, r);
		if (c.error != nullptr)
		{
			EXPECT_EQ(r.error, c.error);
			EXPECT_EQ(r.data, nullptr);
			continue;
		}
		// Fatal, because data is null after an error and the checks below use it.
		ASSERT_EQ(r.error, "");
		// Starts as null so that a lookup that finds no name fails the comparison instead of
		// comparing an unset pointer.
		const char *name = nullptr;
		CID::getConstant(r.data->getFormat(), name);
		EXPECT_STREQ(name, c.format);
		EXPECT_EQ(r.data->isSRGB(), c.sRGB);
		// Fatal as well: the loop indexes the levels by the expected count.
		ASSERT_EQ(r.data->getMipmapCount(), (int) c.levels.size());
		size_t total = 0;
		for (size_t i = 0; i < c.levels.size(); i++)
		{
			EXPECT_EQ(r.data->getWidth((int) i), c.levels[i][0]) << "level " << i;
			EXPECT_EQ(r.data->getHeight((int) i), c.levels[i][1]) << "level " << i;
			EXPECT_EQ(r.data->getSize((int) i), (size_t) c.levels[i][2]) << "level " << i;
			// Levels hold the file's bytes (the fill), in one block.
			EXPECT_EQ(*(unsigned char *) r.data->getData((int) i), 0x5A);
			total += c.levels[i][2];
		}
		// Only a lower bound, since levels may be padded inside the block. The placement test at
		// the end checks the exact sum.
		EXPECT_GE(r.data->getSize(), total);
		// A second wrapper around the same bytes, as load has already released its own. It lives
		// on the stack, so isCompressed must not hold on to it past the call.
		Bytes file(b);
		EXPECT_TRUE(module().isCompressed(&file));
	}
}

// Loads pairs of files that differ in byte order and expects equal formats, level sizes and
// texture bytes. This covers real files, where the builders above could share a misreading of the
// format with the parser.
TEST(CompressedData, BigEndianFilesLoadLikeTheirTwins)
{
	const char *pairs[][2] = {
		{ "ktx_dxt1.ktx", "ktx_dxt1_be.ktx" },
		{ "pvr3_dxt1.pvr", "pvr3_dxt1_be.pvr" },
		{ "pvr2_dxt1.pvr", "pvr2_dxt1_be.pvr" },
	};
	for (const auto &pair : pairs)
	{
		SCOPED_TRACE(pair[1]);
		Result little, big;
		load(imagetest::readFile(std::string(VOZE_COMPRESSED_FIXTURES) + "/" + pair[0]), little);
		load(imagetest::readFile(std::string(VOZE_COMPRESSED_FIXTURES) + "/" + pair[1]), big);
		ASSERT_NE(little.data, nullptr) << little.error;
		ASSERT_NE(big.data, nullptr) << big.error;
		EXPECT_EQ(big.data->getFormat(), little.data->getFormat());
		// A fixed count, so that two loads losing the same levels do not pass as equal. It also
		// bounds the loop below.
		ASSERT_EQ(big.data->getMipmapCount(), 4);
		ASSERT_EQ(big.data->getMipmapCount(), little.data->getMipmapCount());
		for (int i = 0; i < 4; i++)
		{
			EXPECT_EQ(big.data->getWidth(i), little.data->getWidth(i));
			EXPECT_EQ(big.data->getHeight(i), little.data->getHeight(i));
			// Must hold before the memcmp, which reads this many bytes from both levels.
			ASSERT_EQ(big.data->getSize(i), little.data->getSize(i));
			EXPECT_EQ(memcmp(big.data->getData(i), little.data->getData(i), big.data->getSize(i)), 0);
		}
	}
}

// Level arguments count from 0 while the message counts from 1. The file has level 0 only, so
// asking for 1 must name level 2, and asking for -1 must name level 0.
TEST(CompressedData, MissingLevelsAreNamedOneBased)
{
	Result r;
	load(dds("DXT1", 4, 4, 1, 8), r);
	ASSERT_NE(r.data, nullptr);
	for (int level : { 1, -1 })
	{
		try
		{
			r.data->getWidth(level);
			// Reached when nothing was thrown. It records the failure and returns from the test
			// without throwing, so the catch below does not swallow it.
			FAIL() << "level " << level;
		}
		catch (const Exception &e)
		{
			EXPECT_EQ(std::string(e.what()), "Mipmap level " + std::to_string(level + 1) + " does not exist");
		}
	}
}

// Calls the handlers directly, without the module choosing one. Besides canParse saying no, parse
// must itself refuse foreign data with its own message, even when called without that check.
TEST(CompressedData, EachHandlerRefusesOtherFiles)
{
	using namespace image::ruzuro;
	using image::CompressedFormatHandler;
	const std::pair<CompressedFormatHandler *, const char *> handlers[] = {
		{ new DDSHandler(), "Could not decode compressed data (not a DDS file?)" },
		{ new PVRHandler(), "Could not decode compressed data (not a PVR file?)" },
		{ new KTXHandler(), "Could not decode compressed data (not a KTX file?)" },
		{ new PKMHandler(), "Could not decode compressed data (not a PKM file?)" },
		{ new ASTCHandler(), "Could not decode compressed data (not an .astc file?)" },
	};
	// Longer than the longest header built above, 148 bytes, so the refusal has to come from the
	// content and not from a short buffer.
	Buf junk(200, 'x');
	for (const auto &h : handlers)
	{
		CompressedFormatHandler::Levels levels;
		size_t size = 0;
		CID::Format format;
		bool sRGB;
		EXPECT_FALSE(h.first->canParse(junk.data(), junk.size()));
		try
		{
			h.first->parse(junk.data(), junk.size(), levels, size, format, sRGB);
			// Non-fatal, unlike FAIL, so the loop goes on to release the handler.
			ADD_FAILURE() << h.second;
		}
		catch (const Exception &e)
		{
			EXPECT_STREQ(e.what(), h.second);
		}
		h.first->release();
	}
}

// Checks where the loaded levels live. Data may point into the file, keeping it alive, when the
// levels lie back to back and make up most of it; otherwise they are copied into a block of their
// own. Either way the bytes and the block layout must be the same to a caller.
TEST(CompressedData, LevelsAreReadInPlaceOnlyWhenTheyAreMostOfTheFile)
{
	// Bytes that differ along the file, so a level read from the wrong place
	// shows.
	auto vary = [](Buf b, size_t from) {
		// The term i * 7 alone repeats after 256 bytes; i / 251 breaks that. Offset 128 gets 128,
		// and offset 384 gets 129 instead of 128 again. Starting at from leaves the header intact.
		for (size_t i = from; i < b.size(); i++)
			b[i] = (unsigned char) (i * 7 + i / 251);
		return b;
	};
	struct Placement
	{
		const char *name;
		Buf file;
		std::vector<size_t> offsets; // where each level lies in the file
		bool inPlace;
	};
	KTX chain;
	chain.w = chain.h = 32;
	chain.mips = 2;
	chain.levels = { 512, 128 };
	// Varying from 64 also overwrites both size words, which are put back below. The first level
	// fills 68 to 579, so the second size word is at 580 and its data at 584.
	Buf ktxChain = vary(chain.bytes(), 64);
	put32(ktxChain, 64, 512);
	put32(ktxChain, 580, 128);
	KTX single;
	single.w = single.h = 32;
	single.levels = { 512 };
	PVR3 pvr;
	pvr.w = pvr.h = 32;
	// The level starts behind the 52-byte header and 12 bytes of metadata, at offset 64.
	pvr.metadata = 12;
	pvr.data = 12 + 512;
	// DXT5 levels from 64x64 down to 1x1: 16x16 blocks of 16 bytes are 4096, then a quarter each
	// time until the last three levels take one block each, 5488 bytes in all.
	const size_t chain64 = 4096 + 1024 + 256 + 64 + 16 + 16 + 16;
	// The copied cases differ in their reason. The tiny DDS has 8 bytes of level in 136, and the
	// file with five more faces uses 5488 of 33056 bytes. In the KTX chain the levels are 640 of
	// 712 bytes, but the size word between them keeps them from being one block.
	const std::vector<Placement> cases = {
		{ "DDS chain", vary(dds("DXT5", 64, 64, 7, chain64), 128),
		  { 128, 4224, 5248, 5504, 5568, 5584, 5600 }, true },
		{ "DX10 level", vary(dds(nullptr, 64, 64, 1, 4096, 98), 148), { 148 }, true },
		{ "tiny DDS, mostly header", vary(dds("DXT1", 4, 4, 1, 8), 128), { 128 }, false },
		{ "DDS with five more faces after the chain", vary(dds("DXT5", 64, 64, 7, 6 * chain64), 128),
		  { 128, 4224, 5248, 5504, 5568, 5584, 5600 }, false },
		{ "KTX chain, size words between levels", ktxChain, { 68, 584 }, false },
		{ "KTX level", vary(single.bytes(), 68), { 68 }, true },
		{ "PVR3 after metadata", vary(pvr.bytes(), 52), { 64 }, true },
		{ "PKM", vary(pkm('2', 3, 32, 32, 1024), 16), { 16 }, true },
		{ "ASTC", vary(astc(8, 8, 1, 64, 64, 1, 1024), 16), { 16 }, true },
	};

	for (const Placement &c : cases)
	{
		SCOPED_TRACE(c.name);
		Bytes *file = new Bytes(c.file);
		CID *data = nullptr;
		try
		{
			data = module().newCompressedData(file);
		}
		catch (const Exception &e)
		{
			ADD_FAILURE() << e.what();
		}
		if (data == nullptr)
		{
			file->release();
			continue;
		}
		// Taken while our reference still holds the file. After the release below the file may be
		// gone, so later comparisons read c.file instead.
		const unsigned char *bytes = file->bytes.data();
		bool inFile = data->getData() >= (void *) bytes && data->getData() < (void *) (bytes + c.file.size());
		EXPECT_EQ(inFile, c.inPlace);
		// Two references are ours and the one kept by the data; a single one means the levels were
		// copied.
		EXPECT_EQ(file->getReferenceCount(), c.inPlace ? 2 : 1);
		if (c.inPlace)
		{
			EXPECT_EQ(data->getData(), bytes + c.offsets[0]);
		}
		// Our reference goes: kept files stay alive through the data.
		file->release();

		ASSERT_EQ(data->getMipmapCount(), (int) c.offsets.size());
		// Read after our release on purpose: levels in place are valid here only because the data
		// holds its own reference to the file.
		const unsigned char *block = (const unsigned char *) data->getData();
		size_t at = 0;
		for (size_t i = 0; i < c.offsets.size(); i++)
		{
			size_t n = data->getSize((int) i);
			// One block, levels back to back at 4-byte steps at most.
			EXPECT_EQ(data->getData((int) i), block + at) << "level " << i;
			EXPECT_EQ(memcmp(data->getData((int) i), c.file.data() + c.offsets[i], n), 0) << "level " << i;
			// The next level starts at the next multiple of 4. The levels in this table already
			// have such sizes, so they follow each other without a gap.
			at += (n + 3) / 4 * 4;
		}
		EXPECT_EQ(data->getSize(), at);
		data->release();
	}
}
