// Fuzz builds only: stb_image's implementation, compiled here so that the
// fuzzer's instrumentation covers the decoders themselves.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
