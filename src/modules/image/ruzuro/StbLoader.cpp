// stb_image (Debian's libstb) is loaded when the first image that is not a
// PNG is decoded, not when the program starts: it binds its symbols at load.
// These definitions stand for the functions the decoder calls; each looks
// its counterpart up in the library on first use. Without the library such
// an image does not decode, with a reason that says so. (Fuzz builds compile
// stb_image itself instead: stb_image_fuzz.cpp.)

#include "common/LazyLibrary.h"

#include <stb_image.h>


namespace
{

VOZE_LAZY_LIBRARY(stb, "libstb.so.0", "Images other than PNG (stb_image)")

#define VOZE_STB_REAL(name) VOZE_LAZY_REAL(stb(), name)

} // anonymous namespace

extern "C" {

int stbi_info_from_memory(const stbi_uc *buffer, int length, int *x, int *y, int *comp)
{
	VOZE_STB_REAL(stbi_info_from_memory);
	return real != nullptr ? real(buffer, length, x, y, comp) : 0;
}

stbi_uc *stbi_load_from_memory(const stbi_uc *buffer, int length, int *x, int *y, int *channels, int desired)
{
	VOZE_STB_REAL(stbi_load_from_memory);
	return real != nullptr ? real(buffer, length, x, y, channels, desired) : nullptr;
}

void stbi_image_free(void *pixels)
{
	VOZE_STB_REAL(stbi_image_free);
	if (real != nullptr)
		real(pixels);
}

const char *stbi_failure_reason(void)
{
	VOZE_STB_REAL(stbi_failure_reason);
	return real != nullptr ? real() : "stb_image is unavailable";
}

} // extern "C"
