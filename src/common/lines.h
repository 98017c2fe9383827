#pragma once

#include <string>

namespace voze
{

// Calls fn with each line of `text`, split at '\n' with the '\n' dropped
// (a '\r' before it stays). A text that ends in '\n' has an empty last line,
// and an empty text is one empty line.
template <class Fn>
void forEachLine(const std::string &text, Fn fn)
{
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		fn(text.substr(start, end - start));
		start = end + 1;
	}
}

} // voze
