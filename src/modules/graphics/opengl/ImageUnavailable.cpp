// Builds without the image module: no Image can be made. This file is only
// compiled when the image module's ImageData does not exist, so the minimal
// stand-in below is the program's only ImageData.
#include "common/Data.h"

namespace voze
{
namespace image
{
// Image.h only declares ImageData but holds StrongRefs to it. The definition stands before that
// include so the type is complete when this file creates and destroys those members.
class ImageData : public Data
{
};
} // image
} // voze

#include "modules/graphics/opengl/Image.h"
#include "modules/graphics/Graphics.h"
#include "modules/graphics/Quad.h"
#include "common/Exception.h"


#include <algorithm>
#include <cmath>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Nothing in this file raises it, since the constructor throws.
int Image::imageCount = 0;
// The static accessors in Image.h are inline and use these variables, so they must be defined here
// too. Settings made through them are stored and can be read back.
Texture::FilterMode Image::defaultMipmapFilter = Texture::FILTER_NEAREST;
float Image::defaultMipmapSharpness = 0.0f;
float Image::maxMipmapSharpness = 0.0f;

namespace
{

// Flag names can still be looked up in both directions, even though no image can use the flags.
StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM>::Entry flagNameEntries[] = {
	{ "mipmaps", Image::FLAG_TYPE_MIPMAPS },
	{ "linear", Image::FLAG_TYPE_LINEAR },
};
StringMap<Image::FlagType, Image::FLAG_TYPE_MAX_ENUM> flagNames(flagNameEntries);

// Pairs each name with its format for both getConstant directions below. The strings are what
// callers pass in, so changing one changes the accepted spelling.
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

} // anonymous namespace

// Fails whatever the arguments are. mipmapSharpness is set because the class gives it no default
// value.
Image::Image(const std::vector<image::ImageData *> &, const Flags &f) : flags(f), mipmapSharpness(0.0f)
{
	// As the constructor does not finish, no object exists afterwards and the destructor is not
	// run for it.
	throw Exception("Cannot load images without the voze.image module.");
}

// There is no texture to release and no count to lower. This and the methods that follow are
// defined because Image.h declares them, and the virtual ones are needed to link the class.
Image::~Image() {}
// False reports that no texture was created, the same answer as when GL is not ready.
bool Image::loadVolatile() { return false; }
void Image::unloadVolatile() {}
// False means that there was nothing to update; the rectangle is not checked.
bool Image::refresh(int, int, int, int) { return false; }
void Image::draw(float, float, float, float, float, float, float, float, float) {}
void Image::drawq(Quad *, float, float, float, float, float, float, float, float, float) {}
// Accepts any filter without validating or storing it.
void Image::setFilter(const Texture::Filter &) {}
bool Image::setWrap(const Texture::Wrap &) { return false; }
// Null stands for texture 0 when a caller casts the handle back to a GL name.
const void *Image::getHandle() const { return nullptr; }
void Image::setMipmapSharpness(float) {}

// A real answer rather than a stub: it depends on the GL context alone and needs no image data.
bool Image::hasSRGBSupport()
{
	return gl.isGLES3() || GLAD_GL_EXT_sRGB || gl.isDesktopGL(2, 1) || GLAD_GL_EXT_texture_sRGB;
}

// Also a real query, so code that asks which formats the GPU supports keeps working without
// images. The GL functions must have been loaded first, as the extension flags are zero until
// then.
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
		// The PVR1 formats are the only ones whose answer depends on sRGB, because that form comes
		// with its own extension.
		return sRGB ? GLAD_GL_EXT_pvrtc_sRGB : GLAD_GL_IMG_texture_compression_pvrtc;
	case COMPRESSED_ETC1:
		// ETC1 data is valid ETC2 data, so ETC2 support is enough; the last test covers older ES
		// devices that have just the ETC1 extension.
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
		// OpenGL ES 3.2 includes the LDR profile of ASTC, so there the extension need not be
		// listed.
		return GLAD_GL_ES_VERSION_3_2 || GLAD_GL_KHR_texture_compression_astc_ldr;
	// Unknown formats and values outside the list are reported as unsupported, so a caller does
	// not try to use them.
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
