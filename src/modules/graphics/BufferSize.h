#pragma once

#include "common/Exception.h"

#include <cstdint>

namespace voze
{
namespace graphics
{

// The most client memory one drawable may ask for in one call. Counts from
// games are checked against it in 64 bits before anything is allocated, so a
// stray huge number is an error instead of gigabytes of zeros.
const uint64_t MAX_BUFFER_BYTES = 512ull * 1024 * 1024;

// Throws "<what> is too large ..." unless count items of itemsize bytes fit.
inline void checkBufferSize(uint64_t count, uint64_t itemsize, const char *what)
{
	if (itemsize != 0 && count > MAX_BUFFER_BYTES / itemsize)
		throw Exception("%s is too large: %llu items of %llu bytes (at most %llu bytes in all)", what,
		                (unsigned long long) count, (unsigned long long) itemsize,
		                (unsigned long long) MAX_BUFFER_BYTES);
}

} // graphics
} // voze
