/*
 * Reads a text BMFont description and serves its glyphs as RGBA copies cut from page images. The
 * constructor does the parsing: parseConfig splits lines with BMFontLine, fills the page,
 * character and kerning tables, and then has checkCharacters test each character against its page.
 * A bad description therefore throws during construction, and the later lookups rely on rectangles
 * that were already checked.
 */
#include "modules/font/BMFontRasterizer.h"
#include "common/Exception.h"
#include "common/Module.h"
#include "modules/filesystem/Filesystem.h"
#include "modules/image/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sstream>

namespace voze
{
namespace font
{

namespace
{

// One line of a BMFont file: the tag, then key=value attributes whose values
// may be quoted.
class BMFontLine
{
public:
	explicit BMFontLine(const std::string &line)
	{
		// Without a space, find gives npos and the whole line becomes the tag.
		size_t space = line.find(' ');
		tag = line.substr(0, space);

		size_t pos = 0;
		while ((pos = line.find('=', pos)) != std::string::npos)
		{
			// The key is found backwards from the "=". In "char id=65 x=3" the first "=" is at 7
			// and the space before it at 4, so the key is "id" and the value "65"; the search
			// resumes at 10 and finds "x".
			size_t keystart = line.rfind(' ', pos);
			keystart = keystart == std::string::npos ? 0 : keystart + 1;
			std::string key = keystart < pos ? line.substr(keystart, pos - keystart) : std::string();

			size_t valstart = pos + 1;
			size_t valend;
			// A quoted value runs to the closing quote, so it may contain spaces and "=", as in
			// file="my font.png".
			if (valstart < line.size() && line[valstart] == '"')
			{
				valstart++;
				valend = line.find('"', valstart);
			}
			else
				valend = line.find(' ', valstart);
			// The last value on a line, or one whose quote is never closed, extends to the end.
			if (valend == std::string::npos)
				valend = line.size();

			attributes[key] = line.substr(valstart, valend - valstart);
			// Resuming after the value keeps an "=" inside quotes from being taken for another
			// attribute.
			pos = valend;
		}
	}

	const std::string &getTag() const { return tag; }

	// Base 10; a missing attribute or one out of int range reads as 0.
	int getInt(const char *key) const
	{
		auto it = attributes.find(key);
		if (it == attributes.end())
			return 0;
		// strtoll saturates on overflow, so even a number too long for 64 bits fails the range
		// test below. Text without leading digits gives 0.
		long long v = strtoll(it->second.c_str(), nullptr, 10);
		if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
			return 0;
		return (int) v;
	}

	std::string getString(const char *key) const
	{
		auto it = attributes.find(key);
		return it == attributes.end() ? std::string() : it->second;
	}

private:
	std::string tag;
	std::map<std::string, std::string> attributes;
};

} // anonymous namespace

BMFontRasterizer::BMFontRasterizer(filesystem::FileData *fontdef, const std::vector<image::ImageData *> &imagelist)
{
	const std::string &filename = fontdef->getFilename();
	// Page files are named relative to the description: "fonts/a.fnt" gives the folder "fonts".
	// Without a slash the folder stays empty and page names are used unchanged.
	size_t slash = filename.rfind('/');
	if (slash != std::string::npos)
		fontFolder = filename.substr(0, slash);

	for (size_t i = 0; i < imagelist.size(); i++)
		images[(int) i] = imagelist[i];

	std::string config((const char *) fontdef->getData(), fontdef->getSize());
	// The given images have to be in the table by now, because parseConfig loads the pages it does
	// not find there.
	parseConfig(config);
}

BMFontRasterizer::~BMFontRasterizer()
{
}

void BMFontRasterizer::parseConfig(const std::string &config)
{
	std::stringstream ss(config);
	std::string line;

	while (std::getline(ss, line))
	{
		// getline strips just the "\n", so a file with Windows line ends would otherwise leave
		// "\r" in the last value.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();

		BMFontLine cline(line);
		const std::string &tag = cline.getTag();

		if (tag == "info")
		{
			fontSize = cline.getInt("size");
			unicode = cline.getInt("unicode") > 0;
		}
		else if (tag == "common")
		{
			lineHeight = cline.getInt("lineHeight");
			metrics.ascent = cline.getInt("base");
		}
		else if (tag == "page")
		{
			int id = cline.getInt("id");
			std::string file = cline.getString("file");
			std::string path = fontFolder.empty() ? file : fontFolder + "/" + file;

			// Images passed by the caller take precedence over the file names. The modules are
			// needed just for a missing page, so a font given all its pages works without them.
			if (images.find(id) == images.end())
			{
				auto *fs = Module::getInstance<filesystem::Filesystem>(Module::M_FILESYSTEM);
				auto *imagemodule = Module::getInstance<image::Image>(Module::M_IMAGE);
				if (fs == nullptr)
					throw Exception("Filesystem module not loaded!");
				if (imagemodule == nullptr)
					throw Exception("Image module not loaded!");

				StrongRef<filesystem::FileData> data(fs->read(path.c_str()), StrongRef<filesystem::FileData>::ACQUIRE);
				StrongRef<image::ImageData> imagedata(imagemodule->newImageData(data.get()), StrongRef<image::ImageData>::ACQUIRE);
				images[id] = imagedata;
			}
		}
		else if (tag == "char")
		{
			BMFontCharacter c;
			uint32_t id = (uint32_t) cline.getInt("id");
			c.x = cline.getInt("x");
			c.y = cline.getInt("y");
			c.page = cline.getInt("page");
			c.metrics.width = cline.getInt("width");
			c.metrics.height = cline.getInt("height");
			c.metrics.bearingX = cline.getInt("xoffset");
			// The sign is flipped: a yoffset of 3 is stored as a bearingY of -3.
			c.metrics.bearingY = -cline.getInt("yoffset");
			c.metrics.advance = cline.getInt("xadvance");
			characters[id] = c;
		}
		else if (tag == "kerning")
		{
			uint32_t first = (uint32_t) cline.getInt("first");
			uint32_t second = (uint32_t) cline.getInt("second");
			// Both ids are packed into one key, with first in the upper 32 bits: 1 and 2 give
			// 4294967298. Widening before the shift is required, as shifting a 32-bit value by 32
			// is undefined. getKerning must build the key the same way.
			kerning[((uint64_t) first << 32) | (uint64_t) second] = cline.getInt("amount");
		}
	}

	if (characters.empty())
		throw Exception("Invalid BMFont file (no character definitions?)");

	// Runs after the last line, since pages and the unicode flag may follow the characters in the
	// file. It may also fill in lineHeight, so the height is copied afterwards.
	checkCharacters();

	metrics.height = lineHeight;
}

void BMFontRasterizer::checkCharacters()
{
	int tallest = 0;

	for (const auto &entry : characters)
	{
		uint32_t id = entry.first;
		const BMFontCharacter &c = entry.second;
		int width = c.metrics.width;
		int height = c.metrics.height;

		// Without the unicode flag, ids above 127 would depend on an unknown character set.
		if (!unicode && id > 127)
			throw Exception("Invalid BMFont character id (only unicode and ASCII are supported)");

		auto it = images.find(c.page);
		if (it == images.end() || it->second.get() == nullptr)
			throw Exception("Invalid BMFont character page id: %d", c.page);

		const image::ImageData *page = it->second.get();

		if (!page->inside(c.x, c.y))
			throw Exception("Invalid coordinates for BMFont character %u.", id);

		// Negative sizes would make the copy read before the rectangle;
		// the far edge is checked in 64 bits so it cannot wrap around.
		if (width < 0 || (width > 0 && (int64_t) c.x + width > page->getWidth()))
			throw Exception("Invalid width %d for BMFont character %u.", width, id);
		// On a page 256 high, y = 250 allows a height of 6 but not 10.
		if (height < 0 || (height > 0 && (int64_t) c.y + height > page->getHeight()))
			throw Exception("Invalid height %d for BMFont character %u.", height, id);

		tallest = std::max(tallest, height);
	}

	// When the file gives no line height, the tallest character supplies it: heights 9 and 14 give
	// 14.
	if (lineHeight == 0)
		lineHeight = tallest;
}

// The caller owns the new GlyphData. An unknown glyph yields one with default metrics, not null.
GlyphData *BMFontRasterizer::getGlyphData(uint32_t glyph) const
{
	auto it = characters.find(glyph);
	if (it == characters.end())
		return new GlyphData(glyph, GlyphMetrics(), GlyphData::FORMAT_RGBA);

	const BMFontCharacter &c = it->second;
	auto imgit = images.find(c.page);
	if (imgit == images.end())
		return new GlyphData(glyph, GlyphMetrics(), GlyphData::FORMAT_RGBA);

	GlyphData *g = new GlyphData(glyph, c.metrics, GlyphData::FORMAT_RGBA);
	if (g->getData() == nullptr)
		return g;

	image::ImageData *page = imgit->second.get();
	// The page can be shared with other code, so its mutex is held while the pixels are copied.
	std::lock_guard<std::recursive_mutex> lock(page->getMutex());

	const image::pixel *pixels = (const image::pixel *) page->getData();
	size_t rowbytes = (size_t) c.metrics.width * sizeof(image::pixel);
	for (int y = 0; y < c.metrics.height; y++)
	{
		// Rows are copied singly because a page row is usually wider than the glyph. With a page
		// width of 256, c.x = 3, c.y = 2 and y = 1, the row starts at pixel 3 * 256 + 3 = 771.
		const image::pixel *src = pixels + (size_t) (c.y + y) * page->getWidth() + c.x;
		memcpy(g->getData(0, y), src, rowbytes);
	}

	return g;
}

bool BMFontRasterizer::hasGlyph(uint32_t glyph) const
{
	return characters.find(glyph) != characters.end();
}

float BMFontRasterizer::getKerning(uint32_t left, uint32_t right) const
{
	auto it = kerning.find(((uint64_t) left << 32) | (uint64_t) right);
	return it == kerning.end() ? 0.0f : (float) it->second;
}

bool BMFontRasterizer::accepts(filesystem::FileData *fontdef)
{
	// The size test comes first so that memcmp does not read past a shorter file.
	return fontdef->getSize() > 4 && memcmp(fontdef->getData(), "info", 4) == 0;
}

} // font
} // voze
