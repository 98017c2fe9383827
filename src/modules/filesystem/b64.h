#pragma once

#include <cstddef>

namespace voze
{
namespace filesystem
{

// Base64 (RFC 4648, standard alphabet). Decoding skips every character
// outside the alphabet (line breaks, padding, spaces), so wrapped text decodes
// as if the breaks were absent.

// The exact number of bytes b64_decode produces for this text.
size_t b64_decoded_size(const char *src, size_t srclen);

// Decodes into dst, which must hold b64_decoded_size(src, srclen) bytes.
// Returns the number of bytes written.
size_t b64_decode(const char *src, size_t srclen, char *dst);

} // filesystem
} // voze
