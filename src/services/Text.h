#pragma once

// Text handling shared by the families: the caller's-buffer copy, key lists,
// header text and the redaction of URLs for log lines.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace voze
{
namespace services
{

// Copies text into the game's buffer the way strncpy does (no terminator
// when the text fills the buffer, the rest zero-filled when it is shorter)
// and returns strnlen of the result. A null buffer takes nothing.
size_t copyToBuffer(const std::string &text, char *buffer, size_t capacity);

// The non-empty items of a ","-separated list, in order.
std::vector<std::string> splitList(const char *text);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Request headers from "Name: value" lines separated by "\n". Names and values
// are trimmed of spaces and tabs; the split is at the first ":". Lines without
// ":", with an empty name, or with CR or LF left in the name or value are
// skipped, so the text cannot smuggle extra header lines into the request. A
// later header replaces an earlier one of the same name (names compare without
// case, as HTTP's do).
HeaderList parseHeaderText(const char *text);

// The text without the characters of `set` at its start and end.
std::string trimmed(const std::string &text, const char *set);

// Sets or replaces a header (case-insensitive name) keeping first-seen order.
void setHeader(HeaderList &headers, const std::string &name, const std::string &value);

// Response headers as the game reads them: "name:value\n" per header.
std::string formatHeaders(const HeaderList &headers);

// The URL without user information, query and fragment, for log lines:
// secrets often travel there.
std::string redactUrl(const std::string &url);

// Text for one log line: line breaks and other control characters (tab
// aside) become "\n", "\r" and "\xHH", so text from the game can never
// start a line of its own that looks like the bridge's.
std::string escapeLogText(const std::string &text);

// printf into a std::string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool equalsIgnoreCase(const std::string &a, const std::string &b);

} // services
} // voze
