#include "common/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace voze
{

Exception::Exception(const char *fmt, ...)
{
	size_t size = 256;
	std::vector<char> buffer;
	while (true)
	{
		buffer.assign(size, 0);
		va_list args;
		va_start(args, fmt);
		int len = vsnprintf(buffer.data(), size, fmt, args);
		va_end(args);
		if (len < 0)
		{
			// Formatting failed outright; give up rather than grow for ever.
			if (size >= (1u << 20))
				break;
			size *= 2;
		}
		else if ((size_t) len >= size - 1)
			size = (size_t) len + 2;
		else
			break;
	}
	message = buffer.data();
}

} // voze
