#include "modules/font/utf8.h"
#include "common/Exception.h"

#include <utf8.h>

#include <cstring>

namespace voze
{
namespace font
{

namespace
{

[[noreturn]] void decodingError(const char *what)
{
	throw Exception("UTF-8 decoding error: %s", what);
}

} // anonymous namespace

uint32_t utf8Next(const char *&it, const char *end)
{
	try
	{
		return utf8::next(it, end);
	}
	catch (const utf8::invalid_code_point &)
	{
		decodingError("Invalid code point");
	}
	catch (const utf8::not_enough_room &)
	{
		decodingError("Not enough space");
	}
	catch (const utf8::exception &)
	{
		decodingError("Invalid UTF-8");
	}
}

void utf8Decode(const char *str, size_t len, std::vector<uint32_t> &out)
{
	// Every code point takes at least one byte: room for all of them, the
	// rest trimmed after. ASCII, most text, skips the general decoder, eight
	// bytes at a time while no byte has its top bit set.
	size_t start = out.size();
	out.resize(start + len);
	uint32_t *o = out.data() + start;
	const char *it = str;
	const char *end = it + len;
	try
	{
		while (it < end)
		{
			while (end - it >= 8)
			{
				uint64_t block;
				memcpy(&block, it, sizeof(block));
				if (block & 0x8080808080808080ull)
					break;
				for (int k = 0; k < 8; k++)
					o[k] = (unsigned char) it[k];
				o += 8;
				it += 8;
			}
			if (it == end)
				break;

			unsigned char c = (unsigned char) *it;
			if (c < 0x80)
			{
				*o++ = c;
				it++;
			}
			else
				*o++ = utf8Next(it, end);
		}
	}
	catch (...)
	{
		out.resize(start);
		throw;
	}
	out.resize((size_t) (o - out.data()));
}

void utf8Decode(const std::string &str, std::vector<uint32_t> &out)
{
	utf8Decode(str.data(), str.size(), out);
}

std::string utf8Encode(uint32_t codepoint)
{
	std::string s;
	try
	{
		utf8::append(codepoint, std::back_inserter(s));
	}
	catch (const utf8::exception &)
	{
		decodingError("Invalid code point");
	}
	return s;
}

} // font
} // voze
