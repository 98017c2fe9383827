// ImageData pixel storage: construction, paste clipping and overlap, locking.

#include "image_test_util.h"

#include "common/Exception.h"
#include "voze/voze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace voze;
using namespace imagetest;
using voze::image::ImageData;
using voze::image::pixel;

namespace
{

// Checks ImageData against results worked out independently of it. The tests build images whose
// pixels encode their own coordinates, run one operation and compare the whole storage with a copy
// taken earlier or with a slow per-pixel model of a paste. The expected pixels have to be computed
// before the paste runs, because the paste changes its destination and, for overlapping moves, its
// source too. The remaining tests cover two threads pasting in opposite directions, bounds checks,
// buffer ownership and the lock after a failed Lua callback.
StrongRef<image::ruzuro::Image> newModule()
{
	return adopt(new image::ruzuro::Image());
}

// Every pixel distinct, so a misplaced copy shows.
StrongRef<ImageData> numbered(image::Image *m, int w, int h, uint8_t tag)
{
	// The casts keep only the low byte of a coordinate, so pixels are distinct only while neither
	// side exceeds 256. The largest image here is 64x64.
	auto img = adopt(m->newImageData(w, h));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			img->setPixelUnsafe(x, y, { (uint8_t) x, (uint8_t) y, tag, 255 });
	return img;
}

std::vector<pixel> snapshot(const ImageData *img)
{
	// Rows are read as one contiguous block without padding. Widening to size_t before the
	// multiplication keeps the pixel count out of int arithmetic.
	const pixel *p = (const pixel *) img->getData();
	return std::vector<pixel>(p, p + (size_t) img->getWidth() * img->getHeight());
}

bool same(pixel a, pixel b)
{
	return memcmp(&a, &b, sizeof(pixel)) == 0;
}

// What a paste must produce, pixel by pixel: each source pixel of the
// rectangle that lands inside the destination is copied from a snapshot of
// the source taken before the paste.
std::vector<pixel> expectedPaste(const std::vector<pixel> &dst, int dw, int dh, const std::vector<pixel> &src, int sw_,
                                 int sh_, int dx, int dy, int sx, int sy, int sw, int sh)
{
	// Starting from the destination means that pixels the rectangle does not reach keep their old
	// value.
	std::vector<pixel> out = dst;
	// The loop walks destination pixels and asks where each came from, so nothing can be written
	// outside the image. The 64-bit counters keep sums such as sx + i from overflowing when the
	// offsets are near INT_MAX.
	for (int64_t ty = 0; ty < dh; ty++)
		for (int64_t tx = 0; tx < dw; tx++)
		{
			// With dx = -5, destination column 0 is rectangle column 5 and so reads source column
			// 5. With sx = -2, destination columns 0 and 1 map to source columns -2 and -1 and are
			// skipped, and column 2 gets source column 0. A negative sw or sh lets no i or j
			// through, so nothing is copied.
			int64_t i = tx - dx, j = ty - dy; // position inside the rectangle
			int64_t fx = sx + i, fy = sy + j;
			if (i >= 0 && i < sw && j >= 0 && j < sh && fx >= 0 && fx < sw_ && fy >= 0 && fy < sh_)
				out[(size_t) (ty * dw + tx)] = src[(size_t) (fy * sw_ + fx)];
		}
	return out;
}

// Stops at the first wrong pixel and turns its index back into x and y. The ASSERT leaves only
// this helper, so a caller looping over cases goes on to the next one.
void expectPixels(const ImageData *img, const std::vector<pixel> &expected)
{
	auto got = snapshot(img);
	for (size_t i = 0; i < got.size(); i++)
		ASSERT_TRUE(same(got[i], expected[i])) << "pixel " << i % img->getWidth() << "," << i / img->getWidth();
}

struct PasteCase
{
	// Printed through SCOPED_TRACE, since the pixel message alone does not tell which row failed.
	const char *name;
	// Same order as the arguments of paste: destination position, source position, size.
	int dx, dy, sx, sy, sw, sh;
};

// Destination 10x8, source 6x5.
const PasteCase pasteCases[] = {
	{ "inside", 2, 1, 0, 0, 6, 5 },
	{ "sub-rectangle", 3, 3, 1, 2, 3, 2 },
	{ "negative dx skips source columns", -5, 0, 0, 0, 6, 5 },
	{ "negative dy", 0, -3, 0, 0, 6, 5 },
	{ "negative sx shifts destination", 0, 0, -2, 0, 6, 5 },
	{ "negative sy", 1, 1, 0, -4, 6, 5 },
	{ "past right edge", 7, 0, 0, 0, 6, 5 },
	{ "past bottom edge", 0, 6, 0, 0, 6, 5 },
	{ "source rect past source", 0, 0, 4, 3, 6, 5 },
	{ "all edges at once", -1, -1, -1, -1, 20, 20 },
	{ "missing on the right", 10, 0, 0, 0, 6, 5 },
	{ "missing on the left", -6, 0, 0, 0, 6, 5 },
	{ "missing below", 0, 8, 0, 0, 6, 5 },
	{ "source start past source", 0, 0, 6, 0, 6, 5 },
	{ "zero width", 0, 0, 0, 0, 0, 5 },
	{ "negative size", 3, 3, 2, 2, -2, -2 },
	{ "huge offsets do not wrap", 2147483647, 2147483647, 2147483647, 0, 2147483647, 2147483647 },
	{ "huge negative offsets", -2147483647, 0, 0, 0, 2147483647, 5 },
};

TEST(ImageDataPaste, ClippingTable)
{
	auto m = newModule();
	for (const PasteCase &c : pasteCases)
	{
		SCOPED_TRACE(c.name);
		// Both images are rebuilt for each case so that no paste builds on an earlier one. Tags 1
		// and 2 tell which image a pixel came from.
		auto dst = numbered(m, 10, 8, 1);
		auto src = numbered(m, 6, 5, 2);
		auto expected = expectedPaste(snapshot(dst), 10, 8, snapshot(src), 6, 5, c.dx, c.dy, c.sx, c.sy, c.sw, c.sh);
		dst->paste(src, c.dx, c.dy, c.sx, c.sy, c.sw, c.sh);
		expectPixels(dst, expected);
	}
}

TEST(ImageDataPaste, NegativeDxCopiesFromColumnFive)
{
	auto m = newModule();
	auto dst = adopt(m->newImageData(8, 1));
	auto src = numbered(m, 8, 1, 3);
	// Source columns 5 to 7 land on columns 0 to 2. The red channel holds the source x, and the
	// destination starts zeroed, so alpha 0 in column 3 shows that nothing was written there.
	dst->paste(src, -5, 0, 0, 0, 8, 1);
	EXPECT_EQ(dst->getPixel(0, 0).r, 5);
	EXPECT_EQ(dst->getPixel(2, 0).r, 7);
	EXPECT_EQ(dst->getPixel(3, 0).a, 0) << "beyond the source stays untouched";
}

TEST(ImageDataPaste, SameSizeCopiesEverything)
{
	auto m = newModule();
	auto dst = adopt(m->newImageData(7, 5));
	auto src = numbered(m, 7, 5, 9);
	dst->paste(src, 0, 0, 0, 0, 7, 5);
	EXPECT_EQ(memcmp(dst->getData(), src->getData(), src->getSize()), 0);
}

TEST(ImageDataPaste, OverlappingPasteOntoItself)
{
	auto m = newModule();
	// Each move overlaps its own source, so a copy in the wrong direction would read pixels it has
	// already overwritten. In "right only", copying pixel by pixel from the left would smear
	// column 0 across the row.
	const PasteCase moves[] = {
		{ "down right", 2, 3, 0, 0, 8, 5 },
		{ "up left", 0, 0, 2, 3, 8, 5 },
		{ "right only", 1, 0, 0, 0, 9, 8 },
		{ "left only", 0, 0, 1, 0, 9, 8 },
		{ "down only", 0, 1, 0, 0, 10, 7 },
		{ "up only", 0, 0, 0, 1, 10, 7 },
		{ "onto itself", 0, 0, 0, 0, 10, 8 },
	};
	for (const PasteCase &c : moves)
	{
		SCOPED_TRACE(c.name);
		auto img = numbered(m, 10, 8, 4);
		auto before = snapshot(img);
		auto expected = expectedPaste(before, 10, 8, before, 10, 8, c.dx, c.dy, c.sx, c.sy, c.sw, c.sh);
		img->paste(img, c.dx, c.dy, c.sx, c.sy, c.sw, c.sh);
		expectPixels(img, expected);
	}
}

TEST(ImageDataPaste, OppositePastesOnTwoThreadsDoNotDeadlock)
{
	auto m = newModule();
	auto a = numbered(m, 64, 64, 1);
	auto b = numbered(m, 64, 64, 2);
	// Raw pointers are enough because a and b are declared before the futures, whose destructors
	// wait for the threads.
	auto run = [](ImageData *dst, ImageData *src) {
		for (int i = 0; i < 20000; i++)
			dst->paste(src, i % 3, 0, 0, 0, 8, 8);
	};
	// The two threads name the same pair of images in opposite roles. Locking the destination
	// first and the source second would let each thread hold one lock while waiting for the other.
	auto f1 = std::async(std::launch::async, run, a.get(), b.get());
	auto f2 = std::async(std::launch::async, run, b.get(), a.get());
	bool done = f1.wait_for(std::chrono::seconds(60)) == std::future_status::ready &&
	            f2.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
	if (!done)
	{
		// A normal return would hang here, since the destructor of a future from std::async blocks
		// until its thread ends. _Exit skips the destructors.
		ADD_FAILURE() << "pastes in opposite directions deadlocked";
		std::_Exit(1);
	}
}

TEST(ImageDataPixels, CheckedAccessRefusesOutOfRange)
{
	auto m = newModule();
	auto img = adopt(m->newImageData(3, 2));
	// Coordinates one step outside each edge of the 3x2 image, then extreme values that would go
	// wrong if an index were computed before the check.
	const int bad[][2] = { { -1, 0 }, { 0, -1 }, { 3, 0 }, { 0, 2 }, { INT32_MIN, INT32_MIN }, { INT32_MAX, 0 } };
	for (const auto &xy : bad)
	{
		EXPECT_THROW(img->getPixel(xy[0], xy[1]), Exception);
		EXPECT_THROW(img->setPixel(xy[0], xy[1], { 1, 2, 3, 4 }), Exception);
	}
	// The last valid pixel has to be accepted, which catches a bound that is one too tight.
	img->setPixel(2, 1, { 1, 2, 3, 4 });
	EXPECT_TRUE(same(img->getPixel(2, 1), { 1, 2, 3, 4 }));
}

TEST(ImageDataPixels, ConstructionCopiesZeroesOrAdopts)
{
	auto m = newModule();
	auto zero = adopt(m->newImageData(4, 4));
	for (size_t i = 0; i < zero->getSize(); i++)
		ASSERT_EQ(((unsigned char *) zero->getData())[i], 0);

	unsigned char raw[2 * 1 * 4] = { 1, 2, 3, 4, 5, 6, 7, 8 };
	auto copy = adopt(m->newImageData(2, 1, raw, false));
	EXPECT_NE(copy->getData(), (void *) raw);
	EXPECT_EQ(memcmp(copy->getData(), raw, sizeof(raw)), 0);

	unsigned char *owned = new unsigned char[8]();
	// A pixel takes four bytes, so byte 4 is the red channel of pixel (1, 0).
	owned[4] = 99;
	auto adopted = adopt(m->newImageData(2, 1, owned, true));
	EXPECT_EQ(adopted->getData(), (void *) owned); // freed with delete[] by the image
	EXPECT_EQ(adopted->getPixel(1, 0).r, 99);

	EXPECT_THROW(m->newImageData(0, 1), Exception);
	// 40000 * 40000 pixels still fit in a 32-bit int, but at four bytes each they need 6.4e9
	// bytes, which no 32-bit size can hold.
	EXPECT_THROW(m->newImageData(40000, 40000), Exception);
}

// A mapPixel whose function raises must leave the image unlocked, with the
// JIT compiler on (FFI path) and off (native path).
TEST(ImageDataLua, MapPixelErrorReleasesTheLock)
{
	for (bool jitOn : { true, false })
	{
		SCOPED_TRACE(jitOn ? "jit on" : "jit off");
		lua_State *L = luaL_newstate();
		luaL_openlibs(L);
		luax_preload(L, luaopen_voze, "voze");
		const char *setup = jitOn ? "jit.on()" : "jit.off()";
		ASSERT_EQ(luaL_dostring(L, setup), 0);
		const char *script =
			"require('voze'); local image = require('voze.image')\n"
			"local d = image.newImageData(4, 4)\n"
			"local ok, err = pcall(d.mapPixel, d, function() error('boom') end)\n"
			"assert(not ok and err:find('boom'), tostring(err))\n"
			"return d";
		ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
		// The image is still on the Lua stack, which keeps it alive until lua_close.
		ImageData *d = luax_checktype<ImageData>(L, -1, IMAGE_IMAGE_DATA_ID);

		// The lock is tried from another thread because a mutex still held by this one could not
		// be tested from here: a recursive mutex would let its owner in again, and for a plain one
		// the attempt is undefined.
		bool locked = std::async(std::launch::async, [d] {
			if (!d->getMutex().try_lock())
				return false;
			d->getMutex().unlock();
			return true;
		}).get();
		EXPECT_TRUE(locked) << "the image stayed locked";
		lua_close(L);
	}
}

} // anonymous namespace
