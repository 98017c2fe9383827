#include "modules/window/sdl/Window.h"

#include <mutex>

#if __has_include("modules/image/ImageData.h")
#include "modules/image/ImageData.h"
#define VOZE_WINDOW_HAS_IMAGEDATA 1
#endif

namespace voze
{
namespace window
{
namespace sdl
{

#ifdef VOZE_WINDOW_HAS_IMAGEDATA

Object *iconObject(image::ImageData *imgd)
{
	return imgd;
}

bool setWindowIcon(SDL_Window *window, image::ImageData *imgd)
{
	int w = imgd->getWidth();
	int h = imgd->getHeight();
	// The pixels are RGBA bytes in memory order, which SDL calls ABGR8888 on
	// little-endian machines and RGBA8888 on big-endian ones.
	Uint32 format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGBA8888;

	std::lock_guard<std::recursive_mutex> lock(imgd->getMutex());
	SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(imgd->getData(), w, h, 32, w * 4, format);
	if (surface == nullptr)
		return false;
	SDL_SetWindowIcon(window, surface);
	SDL_FreeSurface(surface);
	return true;
}

#else

Object *iconObject(image::ImageData *)
{
	return nullptr;
}

bool setWindowIcon(SDL_Window *, image::ImageData *)
{
	return false;
}

#endif

} // sdl
} // window
} // voze
