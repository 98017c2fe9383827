#pragma once

#include "modules/graphics/Texture.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"
#include "common/StringMap.h"

#include <vector>

namespace voze
{
namespace image
{
class ImageData;
}

namespace graphics
{
namespace opengl
{

// A texture uploaded from ImageData levels and kept in sync with them. The
// levels are retained so the texture can be rebuilt after a context loss.
class Image final : public Texture, public Volatile
{
public:
	enum FlagType
	{
		FLAG_TYPE_MIPMAPS,
		FLAG_TYPE_LINEAR,
		FLAG_TYPE_MAX_ENUM
	};

	struct Flags
	{
		bool mipmaps = false;
		bool linear = false;
	};

	// The compressed texture formats, in the order of their Lua names.
	enum CompressedFormat
	{
		COMPRESSED_UNKNOWN,
		COMPRESSED_DXT1, COMPRESSED_DXT3, COMPRESSED_DXT5,
		COMPRESSED_BC4, COMPRESSED_BC4s, COMPRESSED_BC5, COMPRESSED_BC5s,
		COMPRESSED_BC6H, COMPRESSED_BC6Hs, COMPRESSED_BC7,
		COMPRESSED_PVR1_RGB2, COMPRESSED_PVR1_RGB4, COMPRESSED_PVR1_RGBA2, COMPRESSED_PVR1_RGBA4,
		COMPRESSED_ETC1, COMPRESSED_ETC2_RGB, COMPRESSED_ETC2_RGBA, COMPRESSED_ETC2_RGBA1,
		COMPRESSED_EAC_R, COMPRESSED_EAC_Rs, COMPRESSED_EAC_RG, COMPRESSED_EAC_RGs,
		COMPRESSED_ASTC_4x4, COMPRESSED_ASTC_5x4, COMPRESSED_ASTC_5x5, COMPRESSED_ASTC_6x5,
		COMPRESSED_ASTC_6x6, COMPRESSED_ASTC_8x5, COMPRESSED_ASTC_8x6, COMPRESSED_ASTC_8x8,
		COMPRESSED_ASTC_10x5, COMPRESSED_ASTC_10x6, COMPRESSED_ASTC_10x8, COMPRESSED_ASTC_10x10,
		COMPRESSED_ASTC_12x10, COMPRESSED_ASTC_12x12,
		COMPRESSED_MAX_ENUM
	};

	Image(const std::vector<image::ImageData *> &data, const Flags &flags);
	~Image() override;

	bool loadVolatile() override;
	void unloadVolatile() override;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;
	void drawq(Quad *quad, float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

	void setFilter(const Texture::Filter &f) override;
	bool setWrap(const Texture::Wrap &w) override;
	const void *getHandle() const override;

	void setMipmapSharpness(float sharpness);
	float getMipmapSharpness() const { return mipmapSharpness; }

	// Uploads a rectangle of the retained pixels again; false when there is
	// no texture (or only the placeholder) to update.
	bool refresh(int x, int y, int w, int h);

	const std::vector<StrongRef<image::ImageData>> &getImageData() const { return data; }
	const Flags &getFlags() const { return flags; }
	bool isCompressed() const { return false; }
	bool isUsingPlaceholder() const { return usingDefaultTexture; }

	static void setDefaultMipmapSharpness(float sharpness) { defaultMipmapSharpness = sharpness; }
	static float getDefaultMipmapSharpness() { return defaultMipmapSharpness; }
	static void setDefaultMipmapFilter(FilterMode f) { defaultMipmapFilter = f; }
	static FilterMode getDefaultMipmapFilter() { return defaultMipmapFilter; }

	static bool hasSRGBSupport();
	static bool hasCompressedTextureSupport(CompressedFormat format, bool sRGB);

	static bool getConstant(const char *in, FlagType &out);
	static bool getConstant(FlagType in, const char *&out);
	static bool getConstant(const char *in, CompressedFormat &out);
	static bool getConstant(CompressedFormat in, const char *&out);

	static int imageCount;

private:
	void uploadDefaultTexture();
	void uploadImageData();
	void checkMipmapsCreated();

	std::vector<StrongRef<image::ImageData>> data;
	Flags flags;
	GLuint texture = 0;
	float mipmapSharpness;
	bool sRGB = false;
	bool usingDefaultTexture = false;
	size_t textureMemory = 0;

	static FilterMode defaultMipmapFilter;
	static float defaultMipmapSharpness;
	static float maxMipmapSharpness;
};

} // opengl
} // graphics
} // voze
