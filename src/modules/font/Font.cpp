/*
 * Picks a rasterizer for font data and creates it, with a built-in TrueType file as the default.
 * TrueType paths go through getLibrary, which starts FreeType once and shares the handle; BMFont
 * and image fonts are built without it. Text for an image font is first decoded into code points.
 */
#include "modules/font/Font.h"
#include "modules/font/BMFontRasterizer.h"
#include "modules/font/ImageRasterizer.h"
#include "modules/font/utf8.h"
#include "common/Exception.h"

extern const unsigned char voze_vera_ttf[];
extern const size_t voze_vera_ttf_size;

namespace voze
{
namespace font
{

void *DefaultFontData::getData() const
{
	// The cast only satisfies Data's signature: the array is const, so writing through this
	// pointer is undefined.
	return (void *) voze_vera_ttf;
}

size_t DefaultFontData::getSize() const
{
	return voze_vera_ttf_size;
}

namespace freetype
{

Font::Font()
{
}

Library *Font::getLibrary()
{
	// A failed start throws, and the next font tries again.
	std::lock_guard<std::mutex> lock(libraryMutex);
	if (library.get() == nullptr)
		library.set(new Library(), StrongRef<Library>::ACQUIRE);
	return library.get();
}

Font::~Font()
{
}

Rasterizer *Font::newRasterizer(filesystem::FileData *data)
{
	// This probe needs the library, so a failed FreeType start throws here before BMFont is tried.
	if (TrueTypeRasterizer::accepts(getLibrary(), data))
		return newTrueTypeRasterizer(data, 12, TrueTypeRasterizer::HINTING_NORMAL);
	if (BMFontRasterizer::accepts(data))
		return newBMFontRasterizer(data, {});

	throw Exception("Invalid font file: %s", data->getFilename().c_str());
}

Rasterizer *Font::newTrueTypeRasterizer(int size, Hinting hinting)
{
	// The rasterizer holds the data in its own StrongRef, so this local one can end on return.
	StrongRef<DefaultFontData> data(new DefaultFontData(), StrongRef<DefaultFontData>::ACQUIRE);
	return newTrueTypeRasterizer(data.get(), size, hinting);
}

Rasterizer *Font::newTrueTypeRasterizer(Data *data, int size, Hinting hinting)
{
	return new TrueTypeRasterizer(getLibrary(), data, size, hinting);
}

Rasterizer *Font::newBMFontRasterizer(filesystem::FileData *fontdef, const std::vector<image::ImageData *> &images)
{
	return new BMFontRasterizer(fontdef, images);
}

Rasterizer *Font::newImageRasterizer(image::ImageData *data, const std::string &text, int extraspacing)
{
	std::vector<uint32_t> glyphs;
	// The count passed on is code points, not bytes: "aé" is three bytes but two glyphs. Malformed
	// UTF-8 throws here.
	utf8Decode(text, glyphs);
	return newImageRasterizer(data, glyphs.data(), (int) glyphs.size(), extraspacing);
}

Rasterizer *Font::newImageRasterizer(image::ImageData *data, const uint32_t *glyphs, int count, int extraspacing)
{
	return new ImageRasterizer(data, glyphs, count, extraspacing);
}

} // freetype
} // font
} // voze
