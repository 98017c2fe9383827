// Start-up to the first presented frame, and resident memory, of the empty
// game against a bare C program.
//
// Engine side: `voze <empty game> --headless`: the whole program as a player
// starts it, from exec to the return of its first SDL_GL_SwapWindow (the
// default configuration: every module, an 800x600 window with an OpenGL ES
// context, vsync, the boot script, main.lua, one frame cleared and presented).
// Bare side: bare_startup.c, a C program that starts SDL's video, makes the
// same OpenGL ES context and window, clears and presents one frame.
// Both run with SDL's offscreen video driver and the same environment, and
// both have present_hook.so preloaded, which stamps the time (and reads
// VmRSS/VmHWM) right after the chosen present and ends the process there.
// Time is wall-clock from just before posix_spawn to that stamp; the runs of
// both sides are interleaved and medians kept, under Mesa's llvmpipe and under
// its no-op driver (GALLIUM_NOOP=1: the GL work itself is discarded).
// Memory is VmRSS at the 30th presented frame (the game running steadily).
//
//   bench_startup [rounds]     (default 10)
//   VOZE_BENCH_GAME=bench/startup/draws bench_startup   (a game that draws)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace
{

struct Sample
{
	double seconds = -1;
	long rssKB = -1;
	long hwmKB = -1;
};

double now()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs argv with the hook preloaded until its present number `frame`.
Sample run(const std::vector<std::string> &argv, bool noop, int frame)
{
	int fds[2];
	if (pipe(fds) != 0)
		return {};

	std::vector<std::string> env;
	for (char **e = environ; *e != nullptr; e++)
	{
		const char *skip[] = { "LD_PRELOAD=", "GALLIUM_", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "VOZE_BENCH_" };
		bool keep = true;
		for (const char *s : skip)
			keep = keep && strncmp(*e, s, strlen(s)) != 0;
		if (keep)
			env.push_back(*e);
	}
	env.push_back("LD_PRELOAD=" VOZE_BENCH_HOOK);
	env.push_back("SDL_VIDEODRIVER=offscreen");
	env.push_back("SDL_AUDIODRIVER=dummy");
	env.push_back("ALSOFT_DRIVERS=null");
	env.push_back("VOZE_BENCH_FD=" + std::to_string(fds[1]));
	env.push_back("VOZE_BENCH_PRESENT=" + std::to_string(frame));
	env.push_back(noop ? "GALLIUM_NOOP=1" : "GALLIUM_DRIVER=llvmpipe");

	std::vector<char *> cargv, cenv;
	for (const std::string &a : argv)
		cargv.push_back(const_cast<char *>(a.c_str()));
	cargv.push_back(nullptr);
	for (std::string &e : env)
		cenv.push_back(const_cast<char *>(e.c_str()));
	cenv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

	Sample s;
	double start = now();
	pid_t pid = -1;
	int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	if (rc != 0)
	{
		close(fds[0]);
		return s;
	}
	char text[256] = {};
	size_t got = 0;
	ssize_t n;
	while (got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0)
		got += (size_t) n;
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	double stamp = 0;
	if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
	    sscanf(text, "%lf %ld %ld", &stamp, &s.rssKB, &s.hwmKB) == 3)
		s.seconds = stamp - start;
	return s;
}

double median(std::vector<double> v)
{
	if (v.empty())
		return -1;
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side
{
	std::vector<double> seconds, rss, hwm;
	int failures = 0;
};

} // anonymous namespace

int main(int argc, char **argv)
{
	int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
	// VOZE_BENCH_ENGINE names another voze binary (an older build, to compare
	// two builds against the same bare program).
	const char *other = getenv("VOZE_BENCH_ENGINE");
	// VOZE_BENCH_GAME names another game (bench/startup/draws: one that
	// draws in its first frame, so compiles the default shader).
	const char *game = getenv("VOZE_BENCH_GAME");
	const std::vector<std::string> engine = { other != nullptr && *other != '\0' ? other : VOZE_BENCH_VOZE,
	                                          game != nullptr && *game != '\0' ? game : VOZE_BENCH_GAME,
	                                          "--headless" };
	const std::vector<std::string> bare = { VOZE_BENCH_BARE, "1000" };
	int status = 0;

	for (bool noop : { false, true })
	{
		const char *driver = noop ? "no-op driver" : "llvmpipe";
		Side e, b;
		// One run of each first, not counted: the page cache and Mesa's
		// shader cache then hold what later runs find there.
		run(engine, noop, 1);
		run(bare, noop, 1);
		// Both sides in turn, so that a change in the machine's load falls
		// on both; `frame` is the presented frame the hook stops at.
		auto interleave = [&](int times, int frame, bool memory) {
			for (int i = 0; i < times; i++)
			{
				for (int side = 0; side < 2; side++)
				{
					Side &into = side == 0 ? e : b;
					Sample s = run(side == 0 ? engine : bare, noop, frame);
					if (s.seconds < 0)
						into.failures++;
					else if (!memory)
						into.seconds.push_back(s.seconds);
					else
					{
						into.rss.push_back((double) s.rssKB);
						into.hwm.push_back((double) s.hwmKB);
					}
				}
			}
		};
		interleave(rounds, 1, false);
		interleave(std::max(3, rounds / 3), 30, true);
		if (e.failures || b.failures || e.seconds.empty() || b.seconds.empty())
		{
			printf("%s: %d engine and %d bare runs failed\n", driver, e.failures, b.failures);
			status = 1;
			continue;
		}
		double te = median(e.seconds), tb = median(b.seconds);
		printf("%s: first frame presented after %.1f ms (engine) and %.1f ms (bare), medians of %d;"
		       " range %.1f-%.1f and %.1f-%.1f ms\n", driver, te * 1e3, tb * 1e3, rounds,
		       *std::min_element(e.seconds.begin(), e.seconds.end()) * 1e3,
		       *std::max_element(e.seconds.begin(), e.seconds.end()) * 1e3,
		       *std::min_element(b.seconds.begin(), b.seconds.end()) * 1e3,
		       *std::max_element(b.seconds.begin(), b.seconds.end()) * 1e3);
		double re = median(e.rss) / 1024, rb = median(b.rss) / 1024;
		printf("%s: resident at frame 30 %.1f MB (engine) and %.1f MB (bare), extra %.1f MB;"
		       " peak %.1f and %.1f MB\n", driver, re, rb, re - rb, median(e.hwm) / 1024, median(b.hwm) / 1024);
		printf("ratio: start-up to first frame, %s, engine/bare = %.2fx (goal: <= 1.30)\n", driver, te / tb);
		// Memory goes as a ratio line too, so that it shows in the table.
		printf("ratio: resident memory of the empty game, %s, engine/bare = %.2fx (goal: <= %.2f, bare + 15 MB)\n",
		       driver, re / rb, (rb + 15) / rb);
		fflush(stdout);
	}
	return status;
}
