// Font loading on arbitrary bytes: TrueType faces, BMFont descriptions and
// image fonts must load and rasterise or raise an Exception, never crash,
// read outside an image or hang. The first byte picks the kind:
//   0  the rest is a TrueType/OpenType file
//   1  the rest is BMFont text, with one 64x32 page image given
//   2  an image font: width, height, then pixels (RGBA), glyphs "AB c"
//   3  the built-in Vera Sans with (offset hi, offset lo, value) patches

#include "common/Exception.h"
#include "modules/filesystem/FileData.h"
#include "modules/font/Font.h"
#include "modules/image/ruzuro/Image.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace voze;

class Bytes : public Data
{
public:
	explicit Bytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}
	void *getData() const override { return (void *) bytes.data(); }
	size_t getSize() const override { return bytes.size(); }

private:
	std::vector<uint8_t> bytes;
};

void exercise(font::Rasterizer *r, const uint8_t *data, size_t size)
{
	r->getHeight();
	r->getLineHeight();
	r->getGlyphCount();
	// A few fixed code points and a few from the input.
	std::vector<uint32_t> cps = { 0, 9, 32, 65, 66, 99, 200, 0x4e00, 0x10FFFF };
	for (size_t i = 0; i + 1 < size && cps.size() < 16; i += 2)
		cps.push_back((uint32_t) data[i] << 8 | data[i + 1]);

	for (uint32_t c : cps)
	{
		try
		{
			StrongRef<font::GlyphData> g(r->getGlyphData(c), StrongRef<font::GlyphData>::ACQUIRE);
			// Touch every byte: a bitmap smaller than its metrics would show.
			volatile uint8_t sum = 0;
			const uint8_t *p = (const uint8_t *) g->getData();
			for (size_t i = 0; i < g->getSize(); i++)
				sum += p[i];
			(void) sum;
			r->hasGlyph(c);
			r->getKerning(c, 65);
		}
		catch (const Exception &)
		{
		}
	}
}

} // anonymous namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static image::ruzuro::Image *images = new image::ruzuro::Image();
	static font::freetype::Font *fonts = new font::freetype::Font();

	if (size < 1)
		return 0;

	int kind = data[0] % 4;
	const uint8_t *rest = data + 1;
	size_t restsize = size - 1;

	try
	{
		StrongRef<font::Rasterizer> r;

		if (kind == 0)
		{
			StrongRef<Bytes> b(new Bytes(std::vector<uint8_t>(rest, rest + restsize)), StrongRef<Bytes>::ACQUIRE);
			r.set(fonts->newTrueTypeRasterizer(b.get(), 14, font::Font::Hinting::HINTING_NORMAL));
			r->release();
		}
		else if (kind == 1)
		{
			StrongRef<filesystem::FileData> fd(new filesystem::FileData(restsize, "fuzz.fnt"), StrongRef<filesystem::FileData>::ACQUIRE);
			if (restsize > 0)
				memcpy(fd->getData(), rest, restsize);
			StrongRef<image::ImageData> page(images->newImageData(64, 32), StrongRef<image::ImageData>::ACQUIRE);
			r.set(fonts->newBMFontRasterizer(fd.get(), { page.get() }));
			r->release();
		}
		else if (kind == 2)
		{
			if (restsize < 2)
				return 0;
			int w = 1 + rest[0] % 32;
			int h = 1 + rest[1] % 8;
			std::vector<uint8_t> pixels((size_t) w * h * 4, 0);
			memcpy(pixels.data(), rest + 2, std::min(pixels.size(), restsize - 2));
			StrongRef<image::ImageData> img(images->newImageData(w, h, pixels.data()), StrongRef<image::ImageData>::ACQUIRE);
			r.set(fonts->newImageRasterizer(img.get(), "AB c", (int) (rest[0] % 5) - 2));
			r->release();
		}
		else
		{
			font::DefaultFontData vera;
			const uint8_t *v = (const uint8_t *) vera.getData();
			std::vector<uint8_t> bytes(v, v + vera.getSize());
			for (size_t i = 0; i + 2 < restsize; i += 3)
			{
				size_t offset = ((size_t) rest[i] << 8 | rest[i + 1]) * 4 % bytes.size();
				bytes[offset] = rest[i + 2];
			}
			StrongRef<Bytes> b(new Bytes(std::move(bytes)), StrongRef<Bytes>::ACQUIRE);
			r.set(fonts->newTrueTypeRasterizer(b.get(), 12, font::Font::Hinting::HINTING_MONO));
			r->release();
		}

		exercise(r.get(), rest, restsize);
	}
	catch (const Exception &)
	{
	}

	return 0;
}
