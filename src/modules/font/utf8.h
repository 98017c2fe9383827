#pragma once

// UTF-8 for text in fonts: decoding errors are raised as Exception with
// "UTF-8 decoding error: " and one of "Invalid UTF-8", "Invalid code point"
// or "Not enough space".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voze
{
namespace font
{

// The code point starting at *it (before end); advances it past it.
uint32_t utf8Next(const char *&it, const char *end);

// Every code point of str, appended to out (nothing when it raises).
void utf8Decode(const char *str, size_t len, std::vector<uint32_t> &out);
void utf8Decode(const std::string &str, std::vector<uint32_t> &out);

// The encoding of one code point (1 to 4 bytes); raises for values above
// 0x10FFFF and for surrogates.
std::string utf8Encode(uint32_t codepoint);

} // font
} // voze
