/* Preloaded into the voze binary by the text input test: reports the area
   the engine hands to SDL (SDL has no way to read it back), then passes the
   call on. */
#define _GNU_SOURCE
#include <SDL_keyboard.h>
#include <dlfcn.h>
#include <stdio.h>

void SDL_SetTextInputRect(const SDL_Rect *rect)
{
	void (*real)(const SDL_Rect *) = (void (*)(const SDL_Rect *)) dlsym(RTLD_NEXT, "SDL_SetTextInputRect");
	if (rect != NULL)
		printf("[textinputrect] %d %d %d %d\n", rect->x, rect->y, rect->w, rect->h);
	fflush(stdout);
	if (real != NULL)
		real(rect);
}
