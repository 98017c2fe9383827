/* The bare side of the start-up benchmark: what any SDL game must do before
 * its first frame, in plain C. It starts SDL's video, asks for the same
 * framebuffer and OpenGL ES 3.0 context as the engine (RGBA8, stencil 8,
 * double-buffered, no multisampling), opens an 800x600 window with vsync as
 * the engine's default configuration does, clears to the engine's default
 * background and presents, as many frames as asked (default 1), then closes
 * everything. GL entry points come through SDL's loader, as the engine's do. */
#include <SDL.h>
#include <stdlib.h>

typedef void (*ClearColorProc)(float, float, float, float);
typedef void (*ClearProc)(unsigned int);

int main(int argc, char **argv)
{
	int frames = argc > 1 ? atoi(argv[1]) : 1;
	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
		return 1;
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_Window *window = SDL_CreateWindow("Untitled", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
	                                      800, 600, SDL_WINDOW_OPENGL);
	if (window == NULL)
		return 1;
	SDL_GLContext context = SDL_GL_CreateContext(window);
	if (context == NULL)
		return 1;
	SDL_GL_SetSwapInterval(1);
	ClearColorProc clearColor = (ClearColorProc) SDL_GL_GetProcAddress("glClearColor");
	ClearProc clear = (ClearProc) SDL_GL_GetProcAddress("glClear");
	for (int i = 0; i < frames; i++)
	{
		SDL_Event e;
		while (SDL_PollEvent(&e))
			;
		clearColor(0, 0, 0, 1);
		clear(0x00004000 /* GL_COLOR_BUFFER_BIT */);
		SDL_GL_SwapWindow(window);
	}
	SDL_GL_DeleteContext(context);
	SDL_DestroyWindow(window);
	SDL_Quit();
	return 0;
}
