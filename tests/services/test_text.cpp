/*
 * Checks the text helpers through fixed inputs and exact expected outputs, mostly as tables whose
 * loop labels a failure with its row. The helpers are called directly and share no state, so the
 * tests can run in any order. The last test goes one level up and reads what the logger really
 * writes to stderr, confirming that escaped text reaches the log as one line.
 */
#include "services/Text.h"
#include "services/Platform.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace voze::services;

TEST(ServicesText, CopyToBufferHasStrncpySemantics)
{
	struct Case
	{
		size_t capacity;
		size_t expected;
		const char *bytes; // buffer afterwards, `capacity` bytes (then the guard)
	};
	const Case cases[] = {
		{0, 0, ""},
		{3, 3, "en_"},          // shorter buffer: cut, no terminator
		{5, 5, "en_US"},        // equal: no terminator either
		{8, 5, "en_US\0\0\0"},  // longer: rest zero-filled
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.capacity);
		char buffer[16];
		// The fill makes untouched bytes recognisable. The largest capacity is 8, so the guard at
		// buffer[capacity] stays inside the 16 bytes; at capacity 0 it is buffer[0], which shows
		// that nothing was written.
		memset(buffer, '#', sizeof(buffer));
		EXPECT_EQ(copyToBuffer("en_US", buffer, c.capacity), c.expected);
		// Compares raw bytes because a cut or exact copy has no terminator for a string compare to
		// stop at.
		EXPECT_EQ(memcmp(buffer, c.bytes, c.capacity), 0);
		EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
	}
	EXPECT_EQ(copyToBuffer("en_US", nullptr, 8), 0u);
}

TEST(ServicesText, SplitListSkipsEmptyItems)
{
	struct Case
	{
		const char *text;
		std::vector<std::string> items;
	};
	const Case cases[] = {
		{"", {}},
		{",", {}},
		{"a", {"a"}},
		{"slot_0,,slot_1,", {"slot_0", "slot_1"}},
		{",a,,b,,", {"a", "b"}},
		{" a , b", {" a ", " b"}}, // keys are taken as they are
	};
	for (const Case &c : cases)
		EXPECT_EQ(splitList(c.text), c.items) << c.text;
	EXPECT_TRUE(splitList(nullptr).empty());
}

TEST(ServicesText, HeaderTextParsing)
{
	struct Case
	{
		const char *name;
		const char *text;
		HeaderList headers;
	};
	// A CR directly before the newline is dropped, but one elsewhere discards its whole line:
	// "X-A: 1\rInjected: yes" yields no header at all, not a shortened X-A.
	const Case cases[] = {
		{"two lines", "X-A: 1\nX-B:2", {{"X-A", "1"}, {"X-B", "2"}}},
		{"no colon skipped", "junk\nX-A: 1", {{"X-A", "1"}}},
		{"split at first colon", "K: a:b", {{"K", "a:b"}}},
		{"trims spaces and tabs", " \tX-A \t:\t v 1 \t", {{"X-A", "v 1"}}},
		{"later replaces earlier, any case", "X-A: 1\nx-a: 2", {{"X-A", "2"}}},
		{"empty value kept", "X-Empty:", {{"X-Empty", ""}}},
		{"empty name skipped", ": v\n  : w", {}},
		{"CR inside value skipped", "X-A: 1\rInjected: yes\nX-B: 2", {{"X-B", "2"}}},
		{"CR inside name skipped", "X\r-A: 1", {}},
		{"CRLF line ends tolerated", "X-A: 1\r\nX-B: 2\r\n", {{"X-A", "1"}, {"X-B", "2"}}},
		{"empty text", "", {}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(parseHeaderText(c.text), c.headers) << c.name;
	EXPECT_TRUE(parseHeaderText(nullptr).empty());
}

TEST(ServicesText, FormatHeaders)
{
	// No space follows the colon, and the last header also ends in a newline.
	EXPECT_EQ(formatHeaders({{"Content-Type", "text/plain"}, {"X-A", "1"}}), "Content-Type:text/plain\nX-A:1\n");
	EXPECT_EQ(formatHeaders({}), "");
}

TEST(ServicesText, RedactUrlDropsSecrets)
{
	struct Case
	{
		const char *url;
		const char *redacted;
	};
	// An @ counts as the end of credentials only before the path, so "p@th" survives.
	const Case cases[] = {
		{"https://example.com/a/b", "https://example.com/a/b"},
		{"https://example.com/a?token=secret", "https://example.com/a"},
		{"https://user:pw@example.com/a?x=1#frag", "https://example.com/a"},
		{"https://user@example.com", "https://example.com"},
		{"https://example.com/p@th", "https://example.com/p@th"},
		{"not a url?k=v", "not a url"},
		{"", ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(redactUrl(c.url), c.redacted) << c.url;
}

TEST(ServicesText, LogTextCannotBreakTheLine)
{
	struct Case
	{
		// A std::string with an explicit length of 15 carries the case with an embedded NUL, where
		// a plain C string would end after "nul".
		std::string text;
		std::string logged;
	};
	const Case cases[] = {
		{"plain text, tabs\tstay", "plain text, tabs\tstay"},
		{"a\nFAKE - line", "a\\nFAKE - line"},
		{"a\r\nb\rc", "a\\r\\nb\\rc"},
		{std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
		{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, // UTF-8 passes unchanged
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(escapeLogText(c.text), c.logged);
	}
}

TEST(ServicesText, LogLineWithGameTextIsOneLine)
{
	testing::internal::CaptureStderr();
	logLine("void zadmob_set_service_param(const char *, const char *)",
	        "zadmob_set_service_param:key with value:x\n(1.0) _Bool zcloud_initialize() - forged");
	std::string err = testing::internal::GetCapturedStderr();
	// Must stop the test here: on an empty string find returns npos and size() - 1 wraps to the
	// same value, so the next check would pass.
	ASSERT_FALSE(err.empty());
	EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
	EXPECT_NE(err.find("value:x\\n(1.0) _Bool"), std::string::npos) << err;
}
