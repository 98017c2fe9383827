/*
 * Packs strings with the compressor that getCompressor returns for a format, unpacks them and
 * compares the result with the input. Both helpers copy the returned buffer into a std::string and
 * release it with free. The tests vary the expected size, the format handed to each compressor and
 * the compression level.
 */
#include "common/Exception.h"
#include "modules/math/Compressor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using voze::math::Compressor;

namespace
{

std::string pack(Compressor::Format format, const std::string &s, int level = -1)
{
	size_t size = 0;
	char *p = Compressor::getCompressor(format)->compress(format, s.data(), s.size(), level, size);
	std::string out(p, size);
	free(p);
	return out;
}

std::string unpack(Compressor::Format format, const std::string &s, size_t expected)
{
	// The last argument is also an output: it goes in as the caller's guess and comes back as the
	// real length, which the next line relies on.
	char *p = Compressor::getCompressor(format)->decompress(format, s.data(), s.size(), expected);
	std::string out(p, expected);
	free(p);
	return out;
}

// A caller's expected size is only a hint for zlib and gzip: a wrong one
// neither truncates the result nor makes a huge allocation.
TEST(Compressor, WrongExpectedSizesStillDecompressWhole)
{
	std::string text;
	for (int i = 0; i < 5000; i++)
		text += "row " + std::to_string(i) + ";";
	for (Compressor::Format f : { Compressor::FORMAT_ZLIB, Compressor::FORMAT_GZIP })
	{
		std::string packed = pack(f, text);
		// The guesses are far too small, one byte short, exact, three times too large and 1 GiB.
		for (size_t expected : { (size_t) 1, text.size() - 1, text.size(), text.size() * 3, (size_t) 1 << 30 })
			EXPECT_EQ(unpack(f, packed, expected), text) << "expected " << expected;
	}
}

TEST(Compressor, FormatsAreCheckedByEachCompressor)
{
	size_t size = 0;
	Compressor *lz4 = Compressor::getCompressor(Compressor::FORMAT_LZ4);
	Compressor *zlib = Compressor::getCompressor(Compressor::FORMAT_ZLIB);
	// Zlib and gzip share one compressor object, while LZ4 has its own.
	EXPECT_EQ(zlib, Compressor::getCompressor(Compressor::FORMAT_GZIP));
	EXPECT_EQ(Compressor::getCompressor(Compressor::FORMAT_MAX_ENUM), nullptr);
	EXPECT_THROW(lz4->compress(Compressor::FORMAT_ZLIB, "a", 1, -1, size), voze::Exception);
	EXPECT_THROW(zlib->decompress(Compressor::FORMAT_LZ4, "a", 1, size), voze::Exception);
}

// The bound the LZ4 size check uses holds for the most compressible input.
TEST(Compressor, Lz4RatioBoundHoldsForRuns)
{
	for (size_t n : { (size_t) 0, (size_t) 1, (size_t) 300, (size_t) 1 << 20 })
	{
		std::string zeros(n, '\0');
		for (int level : { 0, 9 })
		{
			std::string packed = pack(Compressor::FORMAT_LZ4, zeros, level);
			// Four bytes of the packed form are not LZ4 data and are left out of the bound. For
			// 300 zeros the rest must be at least 2 bytes, since one byte can stand for at most
			// 255.
			EXPECT_LE(n, (packed.size() - 4) * 255) << n;
			// An expected size of 0 still gives the whole text back.
			EXPECT_EQ(unpack(Compressor::FORMAT_LZ4, packed, 0), zeros);
		}
	}
}

} // namespace
