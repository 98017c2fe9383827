// How long a text may be: counted in code points (not bytes), without
// decoding or allocating, against the limits of Text and of print.
#include "modules/graphics/opengl/Font.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using voze::graphics::opengl::Font;

namespace
{

// count pieces of the same bytes: texts far beyond any buffer, with no
// memory of their own.
std::vector<Font::ColoredStringRef> pieces(const std::string &bytes, size_t count)
{
	return std::vector<Font::ColoredStringRef>(count, Font::ColoredStringRef { bytes.data(), bytes.size(), {} });
}

std::string thrown(const std::vector<Font::ColoredStringRef> &refs, size_t limit, const char *what)
{
	try
	{
		Font::checkLayoutSize(refs.data(), refs.size(), limit, what);
	}
	catch (const voze::Exception &e)
	{
		return e.what();
	}
	return "";
}

TEST(TextLimits, CodePointsAreCountedNotBytes)
{
	const size_t limit = Font::MAX_PRINT_CODEPOINTS;
	struct Case
	{
		const char *unit; // one code point
		size_t perPiece, pieceCount, codepoints;
	} cases[] = {
		{ "a", 1024, limit / 1024, limit },
		{ "a", 1024, limit / 1024 + 1, limit + 1024 },
		{ "\xc3\xa9", 1024, limit / 1024, limit },          // 2 bytes each
		{ "\xe2\x82\xac", 4096, limit / 4096 + 1, limit + 4096 }, // 3 bytes each
	};
	for (const Case &c : cases)
	{
		std::string piece;
		for (size_t i = 0; i < c.perPiece; i++)
			piece += c.unit;
		std::string msg = thrown(pieces(piece, c.pieceCount), limit, "print");
		if (c.codepoints <= limit)
			EXPECT_EQ(msg, "") << c.unit << " x " << c.codepoints;
		else
			EXPECT_EQ(msg, "print: text of " + std::to_string(c.codepoints) + " characters is too long to lay out on every call (at most "
			               + std::to_string(limit) + "); keep it in a Text object instead.");
	}
}

TEST(TextLimits, TextBeyondOneVertexBufferIsRefused)
{
	std::string mb(1 << 20, 'x');
	size_t count = Font::MAX_LAYOUT_CODEPOINTS / mb.size() + 1;
	std::string msg = thrown(pieces(mb, count), Font::MAX_LAYOUT_CODEPOINTS, "Text:set");
	EXPECT_NE(msg.find("Text:set: text of " + std::to_string(count * mb.size()) + " characters is too long"), std::string::npos) << msg;
	EXPECT_NE(msg.find("at most 178956970"), std::string::npos) << msg;
	EXPECT_EQ(thrown(pieces(mb, count - 1), Font::MAX_LAYOUT_CODEPOINTS, "Text:set"), "");
}

TEST(TextLimits, OwnedStringsAreCountedTheSameWay)
{
	// More bytes than the limit, fewer code points: accepted.
	std::vector<Font::ColoredString> text(2);
	for (int i = 0; i < 600; i++)
		text[0].str += "\xc3\xa9";
	text[1].str = std::string(400, 'a');
	EXPECT_NO_THROW(Font::checkLayoutSize(text, 1000, "Text:add"));
	text[1].str += "a";
	EXPECT_THROW(Font::checkLayoutSize(text, 1000, "Text:add"), voze::Exception);
}

} // namespace
