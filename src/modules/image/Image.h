#pragma once

#include "common/Data.h"
#include "common/Module.h"
#include "modules/filesystem/FileData.h"
#include "modules/image/CompressedImageData.h"
#include "modules/image/ImageData.h"

#include <string>

namespace voze
{
namespace image
{

// The image module: decodes files into ImageData and makes blank ones.
// Other modules (graphics read-back, window icons, fonts) reach it through
// Module::getInstance<Image>(Module::M_IMAGE).
class Image : public Module
{
public:
	~Image() override {}

	ModuleType getModuleType() const override { return M_IMAGE; }

	// Decodes an encoded image file. The caller owns the one reference of
	// each new object.
	ImageData *newImageData(filesystem::FileData *file) { return newImageData(file, file->getFilename()); }

	// The same for any block of bytes; `name` is used in error messages.
	virtual ImageData *newImageData(Data *file, const std::string &name) = 0;

	// A zero-filled image.
	virtual ImageData *newImageData(int width, int height) = 0;

	// With own, adopts `data` (allocated with new[]); otherwise copies it,
	// or zero-fills when data is null.
	virtual ImageData *newImageData(int width, int height, void *data, bool own = false) = 0;

	// Reads a GPU-compressed texture container. The caller owns the one
	// reference. The result may keep the file (a retained reference) and
	// read its levels there: the file's bytes must not change afterwards.
	virtual CompressedImageData *newCompressedData(Data *file) = 0;

	// Whether the file is a GPU-compressed texture container.
	virtual bool isCompressed(Data *file) = 0;
};

} // image
} // voze
