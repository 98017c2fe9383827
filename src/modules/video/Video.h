#pragma once

#include "common/Module.h"
#include "modules/filesystem/File.h"
#include "modules/video/VideoStream.h"

namespace voze
{
namespace video
{

// The video module: opens video streams, which a worker thread decodes.
class Video : public Module
{
public:
	~Video() override {}
	ModuleType getModuleType() const override { return M_VIDEO; }

	// The caller owns the one reference of the new stream.
	virtual VideoStream *newVideoStream(filesystem::File *file) = 0;
};

} // video
} // voze
