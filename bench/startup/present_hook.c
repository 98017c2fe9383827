/* Preloaded into both sides of the start-up benchmark: it stands between the
 * program and SDL_GL_SwapWindow, so both are measured at the same point and
 * in the same way whatever they do inside. On the presented frame named by
 * VOZE_BENCH_PRESENT (1 = the first), it writes to the descriptor
 * VOZE_BENCH_FD one line, "<CLOCK_MONOTONIC seconds> <VmRSS kB> <VmHWM kB>",
 * and ends the process at once (_exit), so what follows the measured frame
 * (closing the game) is not counted. With VOZE_BENCH_SMAPS set to a file
 * name, /proc/self/smaps is copied there first (where the memory goes). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapProc)(void *);

static long statusField(const char *name)
{
	FILE *f = fopen("/proc/self/status", "r");
	if (f == NULL)
		return -1;
	char line[256];
	long value = -1;
	size_t n = strlen(name);
	while (fgets(line, sizeof line, f) != NULL)
	{
		if (strncmp(line, name, n) == 0 && line[n] == ':')
		{
			value = atol(line + n + 1);
			break;
		}
	}
	fclose(f);
	return value;
}

void SDL_GL_SwapWindow(void *window)
{
	static SwapProc real = NULL;
	static int presented = 0;
	if (real == NULL)
		real = (SwapProc) dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
	real(window);
	const char *at = getenv("VOZE_BENCH_PRESENT");
	const char *fd = getenv("VOZE_BENCH_FD");
	if (at == NULL || fd == NULL || ++presented < atoi(at))
		return;
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	const char *smaps = getenv("VOZE_BENCH_SMAPS");
	if (smaps != NULL)
	{
		FILE *in = fopen("/proc/self/smaps", "r");
		FILE *out = fopen(smaps, "w");
		char buf[4096];
		size_t n;
		while (in != NULL && out != NULL && (n = fread(buf, 1, sizeof buf, in)) > 0)
			fwrite(buf, 1, n, out);
		if (in != NULL)
			fclose(in);
		if (out != NULL)
			fclose(out);
	}
	char text[128];
	int len = snprintf(text, sizeof text, "%.9f %ld %ld\n", (double) ts.tv_sec + ts.tv_nsec / 1e9,
	                   statusField("VmRSS"), statusField("VmHWM"));
	if (write(atoi(fd), text, (size_t) len) < 0)
		_exit(2);
	_exit(0);
}
