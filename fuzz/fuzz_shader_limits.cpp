// The check of shader code sizes on arbitrary text: it must return or throw
// the engine's Exception, never read out of bounds, recurse without end
// (macros defined in terms of each other) or take long on a macro bomb.

#include "modules/graphics/ShaderLimits.h"
#include "common/Exception.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	try
	{
		voze::graphics::checkShaderCodeLimits(std::string((const char *) data, size));
	}
	catch (const voze::Exception &)
	{
	}
	return 0;
}
