/* Preloaded into the voze binary by the built-in shader test: stands between
   the engine and SDL_GL_GetProcAddress so that the engine's glCompileShader
   is a counting wrapper around the driver's. The game reads the count
   through ffi.C (voze_test_compile_count). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

typedef void (*CompileProc)(unsigned int);
typedef void *(*GetProcAddressProc)(const char *);

static CompileProc realCompile = NULL;
static int compiles = 0;

int voze_test_compile_count(void)
{
	return compiles;
}

static void countingCompile(unsigned int shader)
{
	compiles++;
	realCompile(shader);
}

void *SDL_GL_GetProcAddress(const char *name)
{
	GetProcAddressProc real = (GetProcAddressProc) dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
	void *f = real(name);
	if (f != NULL && strcmp(name, "glCompileShader") == 0)
	{
		realCompile = (CompileProc) f;
		return (void *) countingCompile;
	}
	return f;
}
