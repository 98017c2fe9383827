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

int Image::imageCount = 0;
Texture::FilterMode Image::defaultMipmapFilter = Texture::FILTER_NEAREST;
float Image::defaultMipmapSharpness = 0.0f;
float Image::maxMipmapSharpness = 0.0f;

namespace
{

StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM>::Entry flagNameEntries[] = {
	{ "mipmaps", Image::FLAG_TYPE_MIPMAPS },
	{ "linear", Image::FLAG_TYPE_LINEAR },
};
StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM> flagNames(flagNameEntries);

StringMap<Image::CompressedFormat, Image::COMPRESSED_MAX_ENUM>::Entry compressedEntries[] = {
	{ "unknown", Image::COMPRESSED_UNKNOWN },
	{ "DXT1", Image::COMPRESSED_DXT1 },
	{ "DXT3", Image::COMPRESSED_DXT3 },
	{ "DXT5", Image::COMPRESSED_DXT5 },
	{ "BC4", Image::COMPRESSED_BC4 },
	{ "BC4s", Image::COMPRESSED_BC4s },
	{ "BC5", Image::COMPRESSED_BC5 },
	{ "BC5s", Image::COMPRESSED_BC5s },
	{ "BC6h", Image::COMPRESSED_BC6H },
	{ "BC6hs", Image::COMPRESSED_BC6Hs },
	{ "BC7", Image::COMPRESSED_BC7 },
	{ "PVR1rgb2", Image::COMPRESSED_PVR1_RGB2 },
	{ "PVR1rgb4", Image::COMPRESSED_PVR1_RGB4 },
	{ "PVR1rgba2", Image::COMPRESSED_PVR1_RGBA2 },
	{ "PVR1rgba4", Image::COMPRESSED_PVR1_RGBA4 },
	{ "ETC1", Image::COMPRESSED_ETC1 },
	{ "ETC2rgb", Image::COMPRESSED_ETC2_RGB },
	{ "ETC2rgba", Image::COMPRESSED_ETC2_RGBA },
	{ "ETC2rgba1", Image::COMPRESSED_ETC2_RGBA1 },
	{ "EACr", Image::COMPRESSED_EAC_R },
	{ "EACrs", Image::COMPRESSED_EAC_Rs },
	{ "EACrg", Image::COMPRESSED_EAC_RG },
	{ "EACrgs", Image::COMPRESSED_EAC_RGs },
	{ "ASTC4x4", Image::COMPRESSED_ASTC_4x4 },
	{ "ASTC5x4", Image::COMPRESSED_ASTC_5x4 },
	{ "ASTC5x5", Image::COMPRESSED_ASTC_5x5 },
	{ "ASTC6x5", Image::COMPRESSED_ASTC_6x5 },
	{ "ASTC6x6", Image::COMPRESSED_ASTC_6x6 },
	{ "ASTC8x5", Image::COMPRESSED_ASTC_8x5 },
	{ "ASTC8x6", Image::COMPRESSED_ASTC_8x6 },
	{ "ASTC8x8", Image::COMPRESSED_ASTC_8x8 },
	{ "ASTC10x5", Image::COMPRESSED_ASTC_10x5 },
	{ "ASTC10x6", Image::COMPRESSED_ASTC_10x6 },
	{ "ASTC10x8", Image::COMPRESSED_ASTC_10x8 },
	{ "ASTC10x10", Image::COMPRESSED_ASTC_10x10 },
	{ "ASTC12x10", Image::COMPRESSED_ASTC_12x10 },
	{ "ASTC12x12", Image::COMPRESSED_ASTC_12x12 },
};
StringMap<Image::CompressedFormat, Image::COMPRESSED_MAX_ENUM> compressedNames(compressedEntries);

bool isPow2(int v)
{
	return v > 0 && (v & (v - 1)) == 0;
}

int fullMipmapCount(int w, int h)
{
	return (int) std::log2((double) std::max(w, h)) + 1;
}

} // anonymous namespace

Image::Image(const std::vector<image::ImageData *> &levels, const Flags &f)
	: flags(f), mipmapSharpness(defaultMipmapSharpness)
{
	if (levels.empty())
		throw Exception("%s", "");

	width = levels[0]->getWidth();
	height = levels[0]->getHeight();

	if (levels.size() > 1)
	{
		int expected = fullMipmapCount(width, height);
		if ((int) levels.size() != expected)
			throw Exception("Image does not have all required mipmap levels (expected %d, got %d)", expected, (int) levels.size());

		int w = width, h = height;
		for (size_t i = 1; i < levels.size(); i++)
		{
			w = std::max(w / 2, 1);
			h = std::max(h / 2, 1);
			if (levels[i]->getWidth() != w)
				throw Exception("Width of image mipmap level %d is incorrect (expected %d, got %d)", (int) i + 1, w, levels[i]->getWidth());
			if (levels[i]->getHeight() != h)
				throw Exception("Height of image mipmap level %d is incorrect (expected %d, got %d)", (int) i + 1, h, levels[i]->getHeight());
		}

		flags.mipmaps = true;
	}

	for (image::ImageData *level : levels)
		data.push_back(level);

	initVertices();

	if (flags.mipmaps)
		filter.mipmap = defaultMipmapFilter;

	if (!isGammaCorrect())
		flags.linear = false;

	sRGB = isGammaCorrect() && !flags.linear;

	if (gl.isInitialized())
		loadVolatile();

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

	if (gl.isES2Only())
	{
		iformat = sRGB ? GL_SRGB_ALPHA_EXT : GL_RGBA;
		format = iformat;
	}

	size_t levels = flags.mipmaps ? data.size() : 1;

	for (size_t i = 0; i < levels; i++)
	{
		image::ImageData *level = data[i].get();
		std::lock_guard<std::recursive_mutex> lock(level->getMutex());
		glTexImage2D(GL_TEXTURE_2D, (GLint) i, iformat, level->getWidth(), level->getHeight(), 0, format,
		             GL_UNSIGNED_BYTE, level->getData());
	}

	checkMipmapsCreated();
}

bool Image::loadVolatile()
{
	if (!gl.isInitialized())
		return false;

	OpenGL::TempDebugGroup debuggroup("Image load");

	if (sRGB && !hasSRGBSupport())
		throw Exception("sRGB images are not supported on this system.");

	if (gl.isES2Only() && GLAD_GL_EXT_sRGB && sRGB && data.size() <= 1)
	{
		flags.mipmaps = false;
		filter.mipmap = FILTER_NONE;
	}

	if (gl.isES2Only() && !GLAD_GL_OES_texture_npot && (!isPow2(width) || !isPow2(height)))
	{
		flags.mipmaps = false;
		filter.mipmap = FILTER_NONE;
	}

	if (maxMipmapSharpness == 0.0f && gl.isDesktopGL(1, 4))
		glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &maxMipmapSharpness);

	glGenTextures(1, &texture);
	gl.bindTexture(texture);

	gl.setTextureFilter(filter);
	setWrap(wrap);

	if (gl.isDesktopGL(1, 4) && maxMipmapSharpness > 0.0f)
	{
		mipmapSharpness = std::min(std::max(mipmapSharpness, -maxMipmapSharpness + 0.01f), maxMipmapSharpness - 0.01f);
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -mipmapSharpness);
	}

	if (width > gl.getMaxTextureSize() || height > gl.getMaxTextureSize())
	{
		// Too big for this GPU: the game still runs and shows where.
		uploadDefaultTexture();
		return true;
	}

	usingDefaultTexture = false;

	if (!flags.mipmaps && (gl.isGLES3() || !gl.isGLES()))
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

	gl.drainErrors();

	try
	{
		uploadImageData();

		GLenum err = glGetError();
		if (err != GL_NO_ERROR)
			throw Exception("Cannot create image (OpenGL error: %s)", OpenGL::errorString(err));
	}
	catch (...)
	{
		gl.deleteTexture(texture);
		texture = 0;
		throw;
	}

	size_t prevmemsize = textureMemory;
	textureMemory = data[0]->getSize();
	if (flags.mipmaps)
		textureMemory = (size_t) (textureMemory * 1.33334);
	gl.updateTextureMemorySize(prevmemsize, textureMemory);

	return true;
}

void Image::unloadVolatile()
{
	if (texture == 0)
		return;

	if (gl.isInitialized())
		gl.deleteTexture(texture);
	texture = 0;

	gl.updateTextureMemorySize(textureMemory, 0);
	textureMemory = 0;
}

bool Image::refresh(int xoffset, int yoffset, int w, int h)
{
	if (texture == 0 || usingDefaultTexture)
		return false;

	if (xoffset < 0 || yoffset < 0 || w <= 0 || h <= 0 || (int64_t) xoffset + w > width || (int64_t) yoffset + h > height)
		throw Exception("Invalid rectangle dimensions.");

	OpenGL::TempDebugGroup debuggroup("Image refresh");

	gl.bindTexture(texture);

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
		int64_t lx0 = std::min<int64_t>(x0 / div, lw - 1);
		int64_t ly0 = std::min<int64_t>(y0 / div, lh - 1);
		int64_t lx1 = std::min<int64_t>((x1 + div - 1) / div, lw);
		int64_t ly1 = std::min<int64_t>((y1 + div - 1) / div, lh);
		int rw = (int) std::max<int64_t>(lx1 - lx0, 1);
		int rh = (int) std::max<int64_t>(ly1 - ly0, 1);

		std::lock_guard<std::recursive_mutex> lock(level->getMutex());

		const unsigned char *pixels = (const unsigned char *) level->getData();
		if (rw == lw)
		{
			// Whole rows are contiguous: one upload.
			glTexSubImage2D(GL_TEXTURE_2D, (GLint) i, 0, (GLint) ly0, rw, rh, format, GL_UNSIGNED_BYTE,
			                pixels + (size_t) ly0 * lw * 4);
		}
		else
		{
			for (int row = 0; row < rh; row++)
			{
				const unsigned char *src = pixels + ((size_t) (ly0 + row) * lw + (size_t) lx0) * 4;
				glTexSubImage2D(GL_TEXTURE_2D, (GLint) i, (GLint) lx0, (GLint) (ly0 + row), rw, 1, format,
				                GL_UNSIGNED_BYTE, src);
			}
		}
	}

	if (data.size() <= 1)
		checkMipmapsCreated();

	return true;
}

void Image::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	if (texture == 0)
		return;

	OpenGL::TempDebugGroup debuggroup("Image draw");
	Matrix4 t(x, y, angle, sx, sy, ox, oy, kx, ky);
	gl.drawTexture(texture, t, vertices);
}

void Image::drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	if (texture == 0)
		return;

	OpenGL::TempDebugGroup debuggroup("Image draw");
	Matrix4 t(x, y, angle, sx, sy, ox, oy, kx, ky);
	gl.drawTexture(texture, t, quad->getVertices());
}

void Image::setFilter(const Texture::Filter &f)
{
	if (!validateFilter(f, flags.mipmaps))
	{
		if (f.mipmap != FILTER_NONE && !flags.mipmaps)
			throw Exception("Non-mipmapped image cannot have mipmap filtering.");
		throw Exception("Invalid texture filter.");
	}

	filter = f;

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
	mipmapSharpness = sharpness;

	if (texture == 0 || !gl.isDesktopGL(1, 4) || maxMipmapSharpness <= 0.0f)
		return;

	mipmapSharpness = std::min(std::max(sharpness, -maxMipmapSharpness + 0.01f), maxMipmapSharpness - 0.01f);
	gl.bindTexture(texture);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -mipmapSharpness);
}

bool Image::hasCompressedTextureSupport(CompressedFormat format, bool sRGB)
{
	bool es3 = gl.isGLES3();
	switch (format)
	{
	case COMPRESSED_DXT1:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_EXT_texture_compression_dxt1;
	case COMPRESSED_DXT3:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_ANGLE_texture_compression_dxt3;
	case COMPRESSED_DXT5:
		return GLAD_GL_EXT_texture_compression_s3tc || GLAD_GL_ANGLE_texture_compression_dxt5;
	case COMPRESSED_BC4:
	case COMPRESSED_BC4s:
	case COMPRESSED_BC5:
	case COMPRESSED_BC5s:
		return gl.isDesktopGL(3, 0) || GLAD_GL_ARB_texture_compression_rgtc || GLAD_GL_EXT_texture_compression_rgtc;
	case COMPRESSED_BC6H:
	case COMPRESSED_BC6Hs:
	case COMPRESSED_BC7:
		return gl.isDesktopGL(4, 2) || GLAD_GL_ARB_texture_compression_bptc;
	case COMPRESSED_PVR1_RGB2:
	case COMPRESSED_PVR1_RGB4:
	case COMPRESSED_PVR1_RGBA2:
	case COMPRESSED_PVR1_RGBA4:
		return sRGB ? GLAD_GL_EXT_pvrtc_sRGB : GLAD_GL_IMG_texture_compression_pvrtc;
	case COMPRESSED_ETC1:
		return es3 || gl.isDesktopGL(4, 3) || GLAD_GL_ARB_ES3_compatibility || GLAD_GL_OES_compressed_ETC1_RGB8_texture;
	case COMPRESSED_ETC2_RGB:
	case COMPRESSED_ETC2_RGBA:
	case COMPRESSED_ETC2_RGBA1:
	case COMPRESSED_EAC_R:
	case COMPRESSED_EAC_Rs:
	case COMPRESSED_EAC_RG:
	case COMPRESSED_EAC_RGs:
		return es3 || gl.isDesktopGL(4, 3) || GLAD_GL_ARB_ES3_compatibility;
	case COMPRESSED_ASTC_4x4:
	case COMPRESSED_ASTC_5x4:
	case COMPRESSED_ASTC_5x5:
	case COMPRESSED_ASTC_6x5:
	case COMPRESSED_ASTC_6x6:
	case COMPRESSED_ASTC_8x5:
	case COMPRESSED_ASTC_8x6:
	case COMPRESSED_ASTC_8x8:
	case COMPRESSED_ASTC_10x5:
	case COMPRESSED_ASTC_10x6:
	case COMPRESSED_ASTC_10x8:
	case COMPRESSED_ASTC_10x10:
	case COMPRESSED_ASTC_12x10:
	case COMPRESSED_ASTC_12x12:
		return GLAD_GL_ES_VERSION_3_2 || GLAD_GL_KHR_texture_compression_astc_ldr;
	case COMPRESSED_UNKNOWN:
	default:
		return false;
	}
}

bool Image::getConstant(const char *in, FlagType &out) { return flagNames.find(in, out); }
bool Image::getConstant(FlagType in, const char *&out) { return flagNames.find(in, out); }
bool Image::getConstant(const char *in, CompressedFormat &out) { return compressedNames.find(in, out); }
bool Image::getConstant(CompressedFormat in, const char *&out) { return compressedNames.find(in, out); }

} // opengl
} // graphics
} // voze
