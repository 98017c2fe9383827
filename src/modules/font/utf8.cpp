#include "modules/font/utf8.h"
#include "common/Exception.h"

#include <utf8.h>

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

void utf8Decode(const std::string &str, std::vector<uint32_t> &out)
{
	const char *it = str.data();
	const char *end = it + str.size();
	while (it < end)
		out.push_back(utf8Next(it, end));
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
