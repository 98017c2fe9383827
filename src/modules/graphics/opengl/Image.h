#pragma once

#include "modules/graphics/Texture.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"
#include "common/StringMap.h"
#include "modules/image/CompressedImageData.h"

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

	typedef image::CompressedImageData::Format CompressedFormat;

	Image(const std::vector<image::ImageData *> &data, const Flags &flags);
	// Compressed levels are uploaded as they are; one CompressedImageData
	// may carry the whole chain itself.
	Image(const std::vector<image::CompressedImageData *> &data, const Flags &flags);
	~Image() override;

	bool loadVolatile() override;
	void unloadVolatile() override;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;
	// draw(image, x, y) straight into the draw batch; false when it has to
	// take draw().
	bool drawAtBatched(float x, float y)
	{
		return texture != 0 && gl.batchQuadAt(texture, x, y, vertices);
	}
	bool drawBatched(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
	{
		return texture != 0 && gl.batchQuadTransformed(texture, x, y, angle, sx, sy, ox, oy, kx, ky, vertices);
	}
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
	const std::vector<StrongRef<image::CompressedImageData>> &getCompressedData() const { return cdata; }
	const Flags &getFlags() const { return flags; }
	bool isCompressed() const { return compressed; }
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
	void finishConstruction();
	void uploadDefaultTexture();
	void uploadImageData();
	void uploadCompressedData();
	void checkLevelSizes(const std::vector<std::pair<int, int>> &sizes);
	size_t compressedSize() const;

	// Calls f(GL level, data, level inside the data) for every compressed
	// level that is uploaded.
	template <typename F>
	void forEachCompressedLevel(F f) const
	{
		if (cdata.size() > 1)
		{
			for (size_t i = 0; i < (flags.mipmaps ? cdata.size() : 1); i++)
				f((int) i, cdata[i].get(), 0);
		}
		else if (!cdata.empty())
		{
			int n = flags.mipmaps ? cdata[0]->getMipmapCount() : 1;
			for (int i = 0; i < n; i++)
				f(i, cdata[0].get(), i);
		}
	}
	void checkMipmapsCreated();

	std::vector<StrongRef<image::ImageData>> data;
	std::vector<StrongRef<image::CompressedImageData>> cdata;
	bool compressed = false;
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
