#include "services/Text.h"

#include "common/lines.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace voze
{
namespace services
{

size_t copyToBuffer(const std::string &text, char *buffer, size_t capacity)
{
	if (buffer == nullptr || capacity == 0)
		return 0;
	strncpy(buffer, text.c_str(), capacity);
	return strnlen(buffer, capacity);
}

std::vector<std::string> splitList(const char *text)
{
	std::vector<std::string> items;
	if (text == nullptr)
		return items;
	const char *start = text;
	// The terminator counts as a separator too, so the last item needs no extra code after the
	// loop. "a,,b" gives "a" and "b", since the empty middle item has p equal to start.
	for (const char *p = text;; p++)
	{
		if (*p == ',' || *p == '\0')
		{
			if (p > start)
				items.emplace_back(start, p - start);
			if (*p == '\0')
				break;
			start = p + 1;
		}
	}
	return items;
}

std::string trimmed(const std::string &text, const char *set)
{
	size_t begin = text.find_first_not_of(set);
	if (begin == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(set);
	return text.substr(begin, end - begin + 1);
}

bool equalsIgnoreCase(const std::string &a, const std::string &b)
{
	return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void setHeader(HeaderList &headers, const std::string &name, const std::string &value)
{
	for (auto &h : headers)
	{
		if (equalsIgnoreCase(h.first, name))
		{
			h.second = value;
			return;
		}
	}
	headers.emplace_back(name, value);
}

HeaderList parseHeaderText(const char *text)
{
	HeaderList headers;
	if (text == nullptr)
		return headers;
	forEachLine(text, [&headers](std::string line) {
		// Tolerate CRLF line ends; a CR anywhere else still rejects the line.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			return;
		std::string name = trimmed(line.substr(0, colon), " \t");
		std::string value = trimmed(line.substr(colon + 1), " \t");
		if (name.empty() || name.find_first_of("\r\n") != std::string::npos ||
		    value.find_first_of("\r\n") != std::string::npos)
			return;
		setHeader(headers, name, value);
	});
	return headers;
}

std::string formatHeaders(const HeaderList &headers)
{
	std::string out;
	for (const auto &h : headers)
	{
		out += h.first;
		out += ':';
		out += h.second;
		out += '\n';
	}
	return out;
}

std::string redactUrl(const std::string &url)
{
	std::string out = url;
	// Cut first, so that a "://", "/" or "@" inside the query or fragment cannot mislead the
	// searches below.
	size_t cut = out.find_first_of("?#");
	if (cut != std::string::npos)
		out.erase(cut);
	size_t scheme = out.find("://");
	size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
	size_t pathStart = out.find('/', authority);
	if (pathStart == std::string::npos)
		pathStart = out.size();
	// Takes the last "@" before the path, so a password that contains "@" goes as a whole. For
	// "u:p@host/a?k=1" the cut leaves "u:p@host/a", pathStart is 8 and at is 3; erasing four
	// characters gives "host/a".
	size_t at = out.rfind('@', pathStart);
	if (at != std::string::npos && at >= authority && at < pathStart)
		out.erase(authority, at + 1 - authority);
	return out;
}

std::string escapeLogText(const std::string &text)
{
	std::string out;
	out.reserve(text.size());
	for (unsigned char c : text)
	{
		if (c == '\n')
			out += "\\n";
		else if (c == '\r')
			out += "\\r";
		else if ((c < 0x20 && c != '\t') || c == 0x7f)
			out += format("\\x%02x", c);
		else
			out += (char) c;
	}
	return out;
}

std::string format(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	va_list copy;
	// The measuring call uses up its argument list, so the writing call needs a separate one.
	va_copy(copy, args);
	int n = vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	std::string out;
	if (n > 0)
	{
		// Makes room for the terminator that vsnprintf writes, which the second resize drops: "ab"
		// needs 3, then 2. An encoding error gives a negative n and an empty result.
		out.resize((size_t) n + 1);
		vsnprintf(&out[0], out.size(), fmt, args);
		out.resize((size_t) n);
	}
	va_end(args);
	return out;
}

} // services
} // voze
