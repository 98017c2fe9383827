#pragma once

// Frame profiles (--profile FILE): a trace of the run in the Chrome
// trace-event format, which Perfetto and the browsers' tracing viewers open,
// and a summary of the frame times when the run ends. The boot script's main
// loop marks each frame and its parts; games add named spans of their own
// through the Lua module "profiler". Like automation, each platform provides
// it; a build without the option answers isEnabled() with false and games
// get functions that do nothing.

#include "common/runtime.h"

#include <string>

namespace voze
{
namespace profiler
{

bool isEnabled();

// Starts writing the trace to file (the same file again keeps writing it,
// so the runs of a restarting game share one trace). Throws Exception when
// the file cannot be written.
void open(const std::string &file);

// A span on the calling thread, inside the one open there; any thread.
void beginSpan(const char *name, size_t length);
void endSpan();
// The main loop's own spans: leaveSpan closes the span enterSpan opened
// (enterSpan returns the depth before it) and whatever the game left open
// inside it, so a game's missing pop cannot take the loop's span.
size_t enterSpan(const char *name, size_t length);
void leaveSpan(size_t depth);
// An instant event and a counter value at this moment.
void mark(const char *name, size_t length);
void count(const char *name, size_t length, double value);

// The main loop's frame. endFrame closes the spans the frame left open (a
// callback that raised), writes the frame's counters and keeps its time.
void beginFrame(long number);
void endFrame(double luaKilobytes, double collectorCycles);
// The graphics statistics of the frame being drawn, taken before present.
void graphicsStats(double drawCalls, double canvasSwitches, double textureBytes);
// The delta of voze.timer.step; one far above the recent ones is marked.
void timerStep(double dt);

// The run ends: a frame left unfinished is dropped, the summary printed and
// the file made complete (it is reopened for a next run).
void endRun();

} // profiler
} // voze

// The module games require as "profiler": push(name), pop(), span(name, f,
// ...), mark(name), count(name, value), isEnabled().
extern "C" int luaopen_profiler(lua_State *L);
