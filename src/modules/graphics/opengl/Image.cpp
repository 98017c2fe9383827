/*
 * Turns retained pixel or block-compressed levels into one 2D texture and queues draws of it. Both
 * constructors check the level sizes, take references to the levels and end in finishConstruction,
 * which uploads through loadVolatile when a context exists. The levels stay held, so
 * unloadVolatile followed by loadVolatile rebuilds the texture from them, and refresh uploads them
 * again after their pixels change. A texture name of 0 means nothing is loaded: draws are skipped,
 * while filter, wrap and sharpness are stored until the next load. Loading may also change the
 * flags, the filter and the sRGB state to what the context can do.
 */
#include "modules/graphics/opengl/Image.h"
#include "modules/graphics/Graphics.h"
#include "modules/graphics/Quad.h"
#include "common/Exception.h"

#include "modules/image/ImageData.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Counts images whose construction finished; the destructor takes each off again.
int Image::imageCount = 0;
// Read once while an image is constructed, so changing either default leaves existing images as
// they are.
Texture::FilterMode Image::defaultMipmapFilter = Texture::FILTER_NEAREST;
float Image::defaultMipmapSharpness = 0.0f;
// The driver's limit for the LOD bias, shared by all images. Zero means it has not been read, and
// sharpness is then stored but not applied.
float Image::maxMipmapSharpness = 0.0f;

namespace
{

StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM>::Entry flagNameEntries[] = {
	{ "mipmaps", Image::FLAG_TYPE_MIPMAPS },
	{ "linear", Image::FLAG_TYPE_LINEAR },
};
StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM> flagNames(flagNameEntries);

// A power of two has a single bit set, so subtracting 1 clears it and sets those below: 8 & 7 is
// 0, while 6 & 5 is 4. Zero would pass that test and is excluded first.
bool isPow2(int v)
{
	return v > 0 && (v & (v - 1)) == 0;
}

// Levels from the base down to 1x1, decided by the longer side. For 5x3, log2(5) is 2.32, cut to
// 2, plus 1 gives 3 levels: 5x3, 2x1, 1x1. The 1 in the list keeps log2 away from zero.
int fullMipmapCount(int w, int h)
{
	return (int) std::log2((double) std::max({ w, h, 1 })) + 1;
}

typedef image::CompressedImageData CID;

// The GL internal format for a compressed format. Formats without an sRGB
// form clear isSRGB.
GLenum compressedGLFormat(CID::Format format, bool &isSRGB)
{
	// Matters for ETC1 alone: these contexts take ETC2 names, which also gives ETC1 data an sRGB
	// form. It has to agree with the ETC1 case of hasCompressedTextureSupport.
	bool es3 = gl.isGLES3() || gl.isDesktopGL(4, 3) || GLAD_GL_ARB_ES3_compatibility;
	switch (format)
	{
	case CID::FORMAT_DXT1:
		return isSRGB ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
	case CID::FORMAT_DXT3:
		return isSRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
	case CID::FORMAT_DXT5:
		return isSRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
	case CID::FORMAT_BC4:
		isSRGB = false;
		return GL_COMPRESSED_RED_RGTC1;
	case CID::FORMAT_BC4s:
		isSRGB = false;
		return GL_COMPRESSED_SIGNED_RED_RGTC1;
	case CID::FORMAT_BC5:
		isSRGB = false;
		return GL_COMPRESSED_RG_RGTC2;
	case CID::FORMAT_BC5s:
		isSRGB = false;
		return GL_COMPRESSED_SIGNED_RG_RGTC2;
	case CID::FORMAT_BC6H:
		isSRGB = false;
		return GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
	case CID::FORMAT_BC6Hs:
		isSRGB = false;
		return GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT;
	case CID::FORMAT_BC7:
		return isSRGB ? GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM : GL_COMPRESSED_RGBA_BPTC_UNORM;
	case CID::FORMAT_PVR1_RGB2:
		return isSRGB ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
	case CID::FORMAT_PVR1_RGB4:
		return isSRGB ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
	case CID::FORMAT_PVR1_RGBA2:
		return isSRGB ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
	case CID::FORMAT_PVR1_RGBA4:
		return isSRGB ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
	case CID::FORMAT_ETC1:
		if (!es3)
		{
			isSRGB = false;
			return GL_ETC1_RGB8_OES;
		}
		// ETC2 decoders read ETC1 data unchanged.
		return isSRGB ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2;
	case CID::FORMAT_ETC2_RGB:
		return isSRGB ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2;
	case CID::FORMAT_ETC2_RGBA:
		return isSRGB ? GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : GL_COMPRESSED_RGBA8_ETC2_EAC;
	case CID::FORMAT_ETC2_RGBA1:
		return isSRGB ? GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2 : GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2;
	case CID::FORMAT_EAC_R:
		isSRGB = false;
		return GL_COMPRESSED_R11_EAC;
	case CID::FORMAT_EAC_Rs:
		isSRGB = false;
		return GL_COMPRESSED_SIGNED_R11_EAC;
	case CID::FORMAT_EAC_RG:
		isSRGB = false;
		return GL_COMPRESSED_RG11_EAC;
	case CID::FORMAT_EAC_RGs:
		isSRGB = false;
		return GL_COMPRESSED_SIGNED_RG11_EAC;
	default:
		if (format >= CID::FORMAT_ASTC_4x4 && format <= CID::FORMAT_ASTC_12x12)
		{
			// Both ranges of GL names follow the order of the formats.
			GLenum i = (GLenum) (format - CID::FORMAT_ASTC_4x4);
			return isSRGB ? GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR + i : GL_COMPRESSED_RGBA_ASTC_4x4_KHR + i;
		}
		return isSRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
	}
}

} // anonymous namespace

// Sets width and height from the first level and checks the others against it. One level is
// accepted whatever the mipmaps flag says; two or more must form the whole chain.
void Image::checkLevelSizes(const std::vector<std::pair<int, int>> &sizes)
{
	if (sizes.empty())
		throw Exception("%s", "");

	width = sizes[0].first;
	height = sizes[0].second;

	if (sizes.size() > 1)
	{
		int expected = fullMipmapCount(width, height);
		if ((int) sizes.size() != expected)
			throw Exception("Image does not have all required mipmap levels (expected %d, got %d)", expected, (int) sizes.size());

		int w = width, h = height;
		for (size_t i = 1; i < sizes.size(); i++)
		{
			// Each side halves, rounded down, and stops at 1. A base of 8x4 therefore needs 4x2,
			// 2x1 and 1x1, four levels in all.
			w = std::max(w / 2, 1);
			h = std::max(h / 2, 1);
			if (sizes[i].first != w)
				throw Exception("Width of image mipmap level %d is incorrect (expected %d, got %d)", (int) i + 1, w, sizes[i].first);
			if (sizes[i].second != h)
				throw Exception("Height of image mipmap level %d is incorrect (expected %d, got %d)", (int) i + 1, h, sizes[i].second);
		}

		// Supplying the chain by hand turns mipmaps on even when the caller did not ask for them.
		flags.mipmaps = true;
	}
}

Image::Image(const std::vector<image::ImageData *> &levels, const Flags &f)
	: flags(f), mipmapSharpness(defaultMipmapSharpness)
{
	std::vector<std::pair<int, int>> sizes;
	for (image::ImageData *level : levels)
		sizes.emplace_back(level->getWidth(), level->getHeight());
	checkLevelSizes(sizes);

	// The levels are held only after the size check, and finishConstruction comes last because it
	// may upload them at once.
	for (image::ImageData *level : levels)
		data.push_back(level);

	finishConstruction();
}

Image::Image(const std::vector<image::CompressedImageData *> &levels, const Flags &f)
	: flags(f), mipmapSharpness(defaultMipmapSharpness)
{
	compressed = true;

	std::vector<std::pair<int, int>> sizes;
	// Only the base level of each entry is measured here; a chain inside a single entry is checked
	// separately below.
	for (image::CompressedImageData *level : levels)
		sizes.emplace_back(level->getWidth(0), level->getHeight(0));
	checkLevelSizes(sizes);

	if (levels.size() == 1 && flags.mipmaps)
	{
		// One file carrying its own chain: it must be whole, or have no
		// mipmaps at all (then the flag is dropped).
		int expected = fullMipmapCount(width, height);
		// For a 64x64 image the full chain is 7 levels: a file with 7 keeps its mipmaps, one with
		// 1 loses the flag, and one with 5 is refused.
		int count = levels[0]->getMipmapCount();
		if (count == 1)
			flags.mipmaps = false;
		else if (count != expected)
			throw Exception("Image cannot have mipmaps: compressed image data does not have all required mipmap levels (expected %d, got %d)",
			                expected, count);
	}

	for (image::CompressedImageData *level : levels)
	{
		// uploadCompressedData takes the GL format from the first entry and uses it for every
		// level, so mixed formats cannot work.
		if (level->getFormat() != levels[0]->getFormat())
			throw Exception("All image mipmap levels must have the same format.");
	}

	for (image::CompressedImageData *level : levels)
		cdata.push_back(level);

	finishConstruction();
}

// The shared end of both constructors. The flags and sRGB must be settled before loadVolatile,
// which picks the GL formats from them.
void Image::finishConstruction()
{
	initVertices();

	if (flags.mipmaps)
		filter.mipmap = defaultMipmapFilter;

	// Without gamma-correct rendering no image is decoded from sRGB, so the linear flag has
	// nothing to turn off and is cleared.
	if (!isGammaCorrect())
		flags.linear = false;

	sRGB = isGammaCorrect() && !flags.linear;

	// With no context yet the image stays without a texture until loadVolatile is called later.
	if (gl.isInitialized())
		loadVolatile();

	// Counted last: if the load throws, the destructor never runs, and an earlier increment would
	// not be undone.
	++imageCount;
}

Image::~Image()
{
	unloadVolatile();
	--imageCount;
}

bool Image::hasSRGBSupport()
{
	return gl.isGLES3() || GLAD_GL_EXT_sRGB || gl.isDesktopGL(2, 1) || GLAD_GL_EXT_texture_sRGB;
}

// Fills the current texture with a placeholder. It replaces the stored filter, since there is only
// a base level and the checker should keep hard edges. The flag makes refresh refuse to write the
// real pixels into the 2x2 texture and makes setFilter keep nearest sampling.
void Image::uploadDefaultTexture()
{
	usingDefaultTexture = true;

	gl.bindTexture(texture);
	filter.min = filter.mag = FILTER_NEAREST;
	filter.mipmap = FILTER_NONE;
	gl.setTextureFilter(filter);

	// A 2x2 checker of white and pink, which no game draws on purpose.
	GLubyte px[] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA0, 0xA0, 0xFF,
	                 0xFF, 0xA0, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

// Derives the smaller levels from the base on the GPU. Does nothing when the chain came from the
// caller, as generating would overwrite those levels. Works on the bound texture, so the caller
// binds it first.
void Image::checkMipmapsCreated()
{
	if (!flags.mipmaps || data.size() > 1)
		return;

	if (gl.isGLES() || gl.isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object)
		glGenerateMipmap(GL_TEXTURE_2D);
}

void Image::uploadImageData()
{
	GLenum iformat = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
	GLenum format = GL_RGBA;

	// OpenGL ES 2 has no sized formats here and requires the internal format and the pixel format
	// to be the same.
	if (gl.isES2Only())
	{
		iformat = sRGB ? GL_SRGB_ALPHA_EXT : GL_RGBA;
		format = iformat;
	}

	// loadVolatile may have cleared the mipmaps flag, and then only the base is uploaded even if a
	// whole chain is held.
	size_t levels = flags.mipmaps ? data.size() : 1;

	for (size_t i = 0; i < levels; i++)
	{
		image::ImageData *level = data[i].get();
		// Held while GL reads the pixels, so that another thread that takes this mutex cannot
		// change them halfway through.
		std::lock_guard<std::recursive_mutex> lock(level->getMutex());
		glTexImage2D(GL_TEXTURE_2D, (GLint) i, iformat, level->getWidth(), level->getHeight(), 0, format,
		             GL_UNSIGNED_BYTE, level->getData());
	}

	checkMipmapsCreated();
}

void Image::uploadCompressedData()
{
	// A copy, because compressedGLFormat clears it for formats without an sRGB form; comparing it
	// with the member afterwards shows whether that happened.
	bool levelSRGB = sRGB;
	GLenum iformat = compressedGLFormat(cdata[0]->getFormat(), levelSRGB);
	if (sRGB && !levelSRGB)
	{
		// The format has no sRGB form: it is sampled as linear data.
		sRGB = false;
		if (isGammaCorrect())
			flags.linear = true;
	}

	forEachCompressedLevel([&](int level, const CID *d, int sub) {
		glCompressedTexImage2D(GL_TEXTURE_2D, level, iformat, d->getWidth(sub), d->getHeight(sub), 0,
		                       (GLsizei) d->getSize(sub), d->getData(sub));
	});
}

// Bytes of exactly those levels that uploadCompressedData sends, as both walk them through
// forEachCompressedLevel.
size_t Image::compressedSize() const
{
	size_t total = 0;
	forEachCompressedLevel([&](int, const CID *d, int sub) { total += d->getSize(sub); });
	return total;
}

// Creates the texture from the retained levels. Returns false without a context, and true also
// when only the placeholder was made. Unsupported formats throw before a texture name exists, so
// those failures leave nothing to delete.
bool Image::loadVolatile()
{
	if (!gl.isInitialized())
		return false;

	OpenGL::TempDebugGroup debuggroup("Image load");

	if (compressed)
	{
		CompressedFormat format = cdata[0]->getFormat();
		if (!hasCompressedTextureSupport(format, sRGB))
		{
			const char *name = nullptr;
			if (!getConstant(format, name))
				throw Exception("cannot create image: format is not supported on this system.");
			throw Exception("Cannot create image: %s%s compressed images are not supported on this system.",
			                sRGB ? "sRGB " : "", name);
		}
	}
	else if (sRGB && !hasSRGBSupport())
		throw Exception("sRGB images are not supported on this system.");

	// EXT_sRGB does not allow glGenerateMipmap on sRGB textures, so a single sRGB level has to do
	// without mipmaps. A chain supplied by the caller needs no generating and keeps them.
	if (!compressed && gl.isES2Only() && GLAD_GL_EXT_sRGB && sRGB && data.size() <= 1)
	{
		flags.mipmaps = false;
		filter.mipmap = FILTER_NONE;
	}

	// Without the extension, ES 2 treats a mipmapped texture with a side such as 100 as incomplete
	// and samples it as black, so only the base level is used.
	if (gl.isES2Only() && !GLAD_GL_OES_texture_npot && (!isPow2(width) || !isPow2(height)))
	{
		flags.mipmaps = false;
		filter.mipmap = FILTER_NONE;
	}

	// Asked for once: the value is static, and zero marks it as unread.
	if (maxMipmapSharpness == 0.0f && gl.isDesktopGL(1, 4))
		glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &maxMipmapSharpness);

	glGenTextures(1, &texture);
	gl.bindTexture(texture);

	gl.setTextureFilter(filter);
	// Passes the stored wrap through setWrap again, now that there is a texture to apply it to.
	setWrap(wrap);

	if (gl.isDesktopGL(1, 4) && maxMipmapSharpness > 0.0f)
	{
		// Kept 0.01 inside the driver's limit on both sides: with a limit of 16, a sharpness of 20
		// becomes 15.99. The sign flips for GL, where a negative bias selects larger, sharper
		// levels.
		mipmapSharpness = std::min(std::max(mipmapSharpness, -maxMipmapSharpness + 0.01f), maxMipmapSharpness - 0.01f);
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -mipmapSharpness);
	}

	if (width > gl.getMaxTextureSize() || height > gl.getMaxTextureSize())
	{
		// Too big for this GPU: the game still runs and shows where.
		uploadDefaultTexture();
		return true;
	}

	// Cleared on every full load, because an earlier context may have had a smaller size limit and
	// left the placeholder flag set.
	usingDefaultTexture = false;

	// Tells GL that the base is the whole chain, so that the texture counts as complete. ES 2 has
	// no such parameter.
	if (!flags.mipmaps && (gl.isGLES3() || !gl.isGLES()))
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

	// Discards errors left by earlier calls; otherwise the check after the upload would blame this
	// image for them.
	gl.drainErrors();

	try
	{
		if (compressed)
			uploadCompressedData();
		else
			uploadImageData();

		GLenum err = glGetError();
		if (err != GL_NO_ERROR)
			throw Exception("Cannot create image (OpenGL error: %s)", OpenGL::errorString(err));
	}
	catch (...)
	{
		// The name goes back to 0 before rethrowing, so the image counts as unloaded and
		// unloadVolatile does not delete it a second time.
		gl.deleteTexture(texture);
		texture = 0;
		throw;
	}

	size_t prevmemsize = textureMemory;
	if (compressed)
		textureMemory = compressedSize();
	else
	{
		textureMemory = data[0]->getSize();
		// A full chain adds about a third to the base. A 64x64 image has 16384 bytes, counted here
		// as 21845; its seven levels really sum to 21844.
		if (flags.mipmaps)
			textureMemory = (size_t) (textureMemory * 1.33334);
	}
	gl.updateTextureMemorySize(prevmemsize, textureMemory);

	return true;
}

void Image::unloadVolatile()
{
	if (texture == 0)
		return;

	// The texture name belongs to the context. When that is gone there is nothing to delete, and
	// the number is just forgotten.
	if (gl.isInitialized())
		gl.deleteTexture(texture);
	texture = 0;

	// Takes this image's share out of the running total; zeroing it afterwards makes the next load
	// count from nothing.
	gl.updateTextureMemorySize(textureMemory, 0);
	textureMemory = 0;
}

// The rectangle is in base-level pixels and must be non-empty and inside the image, or this
// throws. Compressed images ignore its extent beyond that check.
bool Image::refresh(int xoffset, int yoffset, int w, int h)
{
	if (texture == 0 || usingDefaultTexture)
		return false;
	// Draws already made show the old pixels.
	gl.flushBatch();

	// The sums are made in 64 bits, as a large offset plus a large size could overflow an int and
	// slip past the comparison.
	if (xoffset < 0 || yoffset < 0 || w <= 0 || h <= 0 || (int64_t) xoffset + w > width || (int64_t) yoffset + h > height)
		throw Exception("Invalid rectangle dimensions.");

	OpenGL::TempDebugGroup debuggroup("Image refresh");

	gl.bindTexture(texture);

	if (compressed)
	{
		// Compressed blocks cannot be updated by the pixel: upload it all.
		uploadCompressedData();
		return true;
	}

	GLenum format = (gl.isES2Only() && sRGB) ? GL_SRGB_ALPHA_EXT : GL_RGBA;

	size_t levels = flags.mipmaps ? data.size() : 1;

	// Level i covers 1 / 2^i of the base; a rectangle maps to the texels it
	// touches there: the start rounded down, the end rounded up.
	int64_t x0 = xoffset, y0 = yoffset, x1 = (int64_t) xoffset + w, y1 = (int64_t) yoffset + h;

	for (size_t i = 0; i < levels; i++)
	{
		image::ImageData *level = data[i].get();
		int lw = level->getWidth();
		int lh = level->getHeight();

		int64_t div = (int64_t) 1 << i;
		// Example: x 3, width 2 covers 3 to 5. At level 1 that is 3 / 2 = 1 up to (5 + 1) / 2 = 3,
		// so two texels. The clamps serve odd sizes: in a 5 wide image, column 4 maps to 2, but
		// level 1 is only 2 wide, so its last column, 1, is used.
		int64_t lx0 = std::min<int64_t>(x0 / div, lw - 1);
		int64_t ly0 = std::min<int64_t>(y0 / div, lh - 1);
		int64_t lx1 = std::min<int64_t>((x1 + div - 1) / div, lw);
		int64_t ly1 = std::min<int64_t>((y1 + div - 1) / div, lh);
		int rw = (int) std::max<int64_t>(lx1 - lx0, 1);
		int rh = (int) std::max<int64_t>(ly1 - ly0, 1);

		std::lock_guard<std::recursive_mutex> lock(level->getMutex());

		const unsigned char *pixels = (const unsigned char *) level->getData();
		// The end never passes lw, so a full width also means that lx0 is 0, and the upload can
		// start at the beginning of a row.
		if (rw == lw)
		{
			// Whole rows are contiguous: one upload.
			glTexSubImage2D(GL_TEXTURE_2D, (GLint) i, 0, (GLint) ly0, rw, rh, format, GL_UNSIGNED_BYTE,
			                pixels + (size_t) ly0 * lw * 4);
		}
		else
		{
			// A narrower rectangle has gaps between its rows in memory, and ES 2 has no row length
			// setting to skip them. In a level 8 wide, starting at column 2 of row 1, the first
			// source byte is (1 * 8 + 2) * 4 = 40.
			for (int row = 0; row < rh; row++)
			{
				const unsigned char *src = pixels + ((size_t) (ly0 + row) * lw + (size_t) lx0) * 4;
				glTexSubImage2D(GL_TEXTURE_2D, (GLint) i, (GLint) lx0, (GLint) (ly0 + row), rw, 1, format,
				                GL_UNSIGNED_BYTE, src);
			}
		}
	}

	// The smaller levels came from the base, so they are generated again to match the new pixels.
	if (data.size() <= 1)
		checkMipmapsCreated();

	return true;
}

void Image::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	if (texture == 0)
		return;

	OpenGL::TempDebugGroup debuggroup("Image draw");
	gl.drawTextureBatched(texture, x, y, angle, sx, sy, ox, oy, kx, ky, vertices);
}

// Like draw, but the corners and texture coordinates come from the quad instead of the whole
// image.
void Image::drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	if (texture == 0)
		return;

	OpenGL::TempDebugGroup debuggroup("Image draw");
	gl.drawTextureBatched(texture, x, y, angle, sx, sy, ox, oy, kx, ky, quad->getVertices());
}

// An invalid filter throws before anything is stored, so the old one stays in force. Mipmap
// filtering needs the mipmaps flag, which loading may have cleared.
void Image::setFilter(const Texture::Filter &f)
{
	if (!validateFilter(f, flags.mipmaps))
	{
		if (f.mipmap != FILTER_NONE && !flags.mipmaps)
			throw Exception("Non-mipmapped image cannot have mipmap filtering.");
		throw Exception("Invalid texture filter.");
	}

	filter = f;

	// The placeholder has no smaller levels, so the request is accepted but reduced to nearest
	// sampling of the base.
	if (usingDefaultTexture)
	{
		filter.mipmap = FILTER_NONE;
		filter.min = filter.mag = FILTER_NEAREST;
	}

	if (texture == 0)
		return;

	gl.bindTexture(texture);
	gl.setTextureFilter(filter);
}

bool Image::setWrap(const Texture::Wrap &w)
{
	wrap = w;
	// The fit depends on the image size and the context; its result is returned so that the caller
	// learns whether the wrap could be used.
	bool success = gl.fitTextureWrap(wrap, width, height);
	if (texture != 0)
	{
		gl.bindTexture(texture);
		gl.setTextureWrap(wrap);
	}
	return success;
}

const void *Image::getHandle() const
{
	return (const void *) (uintptr_t) texture;
}

void Image::setMipmapSharpness(float sharpness)
{
	// Batched draws that are still waiting must go out with the old bias, since the parameter
	// belongs to the texture and not to a draw.
	gl.flushBatch();
	mipmapSharpness = sharpness;

	// The value stays unclamped here; loadVolatile brings it into range when it can be applied.
	if (texture == 0 || !gl.isDesktopGL(1, 4) || maxMipmapSharpness <= 0.0f)
		return;

	mipmapSharpness = std::min(std::max(sharpness, -maxMipmapSharpness + 0.01f), maxMipmapSharpness - 0.01f);
	gl.bindTexture(texture);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -mipmapSharpness);
}

// Whether the context can sample the format, judged by version or extension. loadVolatile asks
// this before compressedGLFormat chooses a name, so the two switches must be changed together.
bool Image::hasCompressedTextureSupport(CompressedFormat format, bool sRGB)
{
	bool es3 = gl.isGLES3();
	switch (format)
	{
	case CID::FORMAT_DXT1:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_EXT_texture_compression_dxt1;
	case CID::FORMAT_DXT3:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_ANGLE_texture_compression_dxt3;
	case CID::FORMAT_DXT5:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_ANGLE_texture_compression_dxt5;
	case CID::FORMAT_BC4:
	case CID::FORMAT_BC4s:
	case CID::FORMAT_BC5:
	case CID::FORMAT_BC5s:
		return gl.isDesktopGL(3, 0) || GLAD_GL_ARB_texture_compression_rgtc || GLAD_GL_EXT_texture_compression_rgtc;
	case CID::FORMAT_BC6H:
	case CID::FORMAT_BC6Hs:
	case CID::FORMAT_BC7:
		// OpenGL ES drivers name it EXT_texture_compression_bptc.
		return gl.isDesktopGL(4, 2) || GLAD_GL_ARB_texture_compression_bptc || GLAD_GL_EXT_texture_compression_bptc;
	case CID::FORMAT_PVR1_RGB2:
	case CID::FORMAT_PVR1_RGB4:
	case CID::FORMAT_PVR1_RGBA2:
	case CID::FORMAT_PVR1_RGBA4:
		// The only formats for which the sRGB argument counts: their sRGB forms come from an
		// extension of their own.
		return sRGB ? GLAD_GL_EXT_pvrtc_sRGB : GLAD_GL_IMG_texture_compression_pvrtc;
	case CID::FORMAT_ETC1:
		// Either an ETC2 decoder or the separate ETC1 extension will do; compressedGLFormat picks
		// the matching name.
		return es3 || gl.isDesktopGL(4, 3) || GLAD_GL_ARB_ES3_compatibility || GLAD_GL_OES_compressed_ETC1_RGB8_texture;
	case CID::FORMAT_ETC2_RGB:
	case CID::FORMAT_ETC2_RGBA:
	case CID::FORMAT_ETC2_RGBA1:
	case CID::FORMAT_EAC_R:
	case CID::FORMAT_EAC_Rs:
	case CID::FORMAT_EAC_RG:
	case CID::FORMAT_EAC_RGs:
		return es3 || gl.isDesktopGL(4, 3) || GLAD_GL_ARB_ES3_compatibility;
	case CID::FORMAT_ASTC_4x4:
	case CID::FORMAT_ASTC_5x4:
	case CID::FORMAT_ASTC_5x5:
	case CID::FORMAT_ASTC_6x5:
	case CID::FORMAT_ASTC_6x6:
	case CID::FORMAT_ASTC_8x5:
	case CID::FORMAT_ASTC_8x6:
	case CID::FORMAT_ASTC_8x8:
	case CID::FORMAT_ASTC_10x5:
	case CID::FORMAT_ASTC_10x6:
	case CID::FORMAT_ASTC_10x8:
	case CID::FORMAT_ASTC_10x10:
	case CID::FORMAT_ASTC_12x10:
	case CID::FORMAT_ASTC_12x12:
		return GLAD_GL_ES_VERSION_3_2 || GLAD_GL_KHR_texture_compression_astc_ldr;
	case CID::FORMAT_UNKNOWN:
	default:
		return false;
	}
}

bool Image::getConstant(const char *in, FlagType &out) { return flagNames.find(in, out); }
bool Image::getConstant(FlagType in, const char *&out) { return flagNames.find(in, out); }
bool Image::getConstant(const char *in, CompressedFormat &out) { return CID::getConstant(in, out); }
bool Image::getConstant(CompressedFormat in, const char *&out) { return CID::getConstant(in, out); }

} // opengl
} // graphics
} // voze
