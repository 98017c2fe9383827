#include "modules/filesystem/b64.h"

#include <cstdint>

namespace voze
{
namespace filesystem
{

namespace
{

// Value of each byte in the alphabet, or -1 for bytes outside it.
struct DecodeTable
{
	int8_t value[256];
	DecodeTable()
	{
		for (int i = 0; i < 256; i++)
			value[i] = -1;
		const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		for (int i = 0; i < 64; i++)
			value[(unsigned char) alphabet[i]] = (int8_t) i;
	}
};

const DecodeTable table;

} // anonymous namespace

size_t b64_decoded_size(const char *src, size_t srclen)
{
	size_t symbols = 0;
	for (size_t i = 0; i < srclen; i++)
		if (table.value[(unsigned char) src[i]] >= 0)
			symbols++;
	// Four symbols give three bytes; a trailing group of two or three gives
	// one or two; a lone trailing symbol carries no whole byte.
	size_t rest = symbols % 4;
	return (symbols / 4) * 3 + (rest > 1 ? rest - 1 : 0);
}

size_t b64_decode(const char *src, size_t srclen, char *dst)
{
	uint32_t bits = 0;
	int count = 0;
	size_t out = 0;
	for (size_t i = 0; i < srclen; i++)
	{
		int v = table.value[(unsigned char) src[i]];
		if (v < 0)
			continue;
		bits = (bits << 6) | (uint32_t) v;
		if (++count == 4)
		{
			dst[out++] = (char) (bits >> 16);
			dst[out++] = (char) (bits >> 8);
			dst[out++] = (char) bits;
			bits = 0;
			count = 0;
		}
	}
	if (count == 3)
	{
		dst[out++] = (char) (bits >> 10);
		dst[out++] = (char) (bits >> 2);
	}
	else if (count == 2)
		dst[out++] = (char) (bits >> 4);
	return out;
}

} // filesystem
} // voze
