#include "host/profiler.h"
#include "common/Exception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace voze
{
namespace profiler
{

namespace
{

using Clock = std::chrono::steady_clock;
// Times are kept in nanoseconds and written as microseconds with three
// decimals, with integer formatting: printf of doubles costs more than
// everything else the profiler does in a frame.
typedef long long Nanos;

// Longer names are cut: a span's name is a label, not a place for data.
const size_t MAX_NAME = 200;
// Spans open at once on one thread; pushes beyond are counted, not kept.
const size_t MAX_DEPTH = 256;

std::atomic<bool> enabled(false);
Clock::time_point epoch;

// The file and everything written to it, from any thread.
std::mutex fileMutex;
FILE *file = nullptr;
std::string fileName;
bool firstEvent = true;
long closedAt = -1; // where the closing bracket starts while the file is complete
std::atomic<int> nextThread(1);

struct Span
{
	std::string name; // escaped for JSON
	Nanos start;
};

struct ThreadState
{
	int tid = 0;
	std::vector<Span> stack;
	size_t overflow = 0;
};
thread_local ThreadState thread;

// The main loop's frames (main thread only).
struct FrameRecord
{
	long number;
	Nanos duration;
	std::string dominant;
	Nanos dominantDuration;
};
std::vector<FrameRecord> frames;
// The thread that opens the profile runs the main loop and is track 1; the
// frame state below is its alone, and other threads never read it.
const int MAIN_THREAD = 1;
bool inFrame = false;
long frameNumber = 0;
Nanos frameStart = 0;
size_t frameDepth = 0;
FrameRecord current;
bool haveGraphics = false;
double graphics[3];
std::deque<double> recentDeltas;
double recentSum = 0;

Nanos now()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch).count();
}

// One event's JSON, built in place: events are written many times a frame,
// and string appends cost more than the formatting.
class Line
{
public:
	template <size_t N> Line &operator<<(const char (&text)[N])
	{
		return add(text, N - 1);
	}
	Line &operator<<(const std::string &text)
	{
		return add(text.data(), text.size());
	}
	Line &add(const char *text, size_t n)
	{
		n = std::min(n, sizeof(buf) - 1 - size);
		memcpy(buf + size, text, n);
		size += n;
		return *this;
	}
	const char *c_str()
	{
		buf[size] = '\0';
		return buf;
	}

private:
	// Room for the longest name escaped (6 bytes a character) and the rest.
	char buf[6 * MAX_NAME + 256];
	size_t size = 0;
};

void appendInteger(Line &out, long long v)
{
	char buf[24];
	char *end = buf + sizeof(buf), *p = end;
	unsigned long long u = v < 0 ? 0ull - (unsigned long long) v : (unsigned long long) v;
	do
	{
		*--p = (char) ('0' + u % 10);
		u /= 10;
	} while (u != 0);
	if (v < 0)
		*--p = '-';
	out.add(p, (size_t) (end - p));
}

void appendMicros(Line &out, Nanos ns)
{
	appendInteger(out, ns / 1000);
	char frac[4] = { '.', (char) ('0' + ns / 100 % 10), (char) ('0' + ns / 10 % 10), (char) ('0' + ns % 10) };
	out.add(frac, 4);
}

void appendNumber(Line &out, double v)
{
	if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
		appendInteger(out, (long long) v);
	else
	{
		char buf[32];
		out.add(buf, (size_t) snprintf(buf, sizeof(buf), "%.9g", v));
	}
}

void escape(std::string &out, const char *s, size_t n)
{
	n = std::min(n, MAX_NAME);
	for (size_t i = 0; i < n; i++)
	{
		unsigned char c = (unsigned char) s[i];
		if (c == '"' || c == '\\')
		{
			out += '\\';
			out += (char) c;
		}
		else if (c < 0x20)
		{
			char buf[8];
			snprintf(buf, sizeof(buf), "\\u%04x", c);
			out += buf;
		}
		else
			out += (char) c;
	}
}

// Writes one event object; fileMutex held.
void writeLocked(const char *json)
{
	if (file == nullptr)
		return;
	if (closedAt >= 0)
	{
		// Reopened after a run: the new events replace the closing bracket.
		fseek(file, closedAt, SEEK_SET);
		closedAt = -1;
	}
	fputs(firstEvent ? "\n" : ",\n", file);
	fputs(json, file);
	firstEvent = false;
}

void write(const char *json)
{
	std::lock_guard<std::mutex> lock(fileMutex);
	writeLocked(json);
}

// The metadata event that names the calling thread's track; fileMutex held.
void nameThreadLocked()
{
	thread.tid = nextThread++;
	char json[160];
	if (thread.tid == 1)
		snprintf(json, sizeof(json), "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":1,\"args\":{\"name\":\"main\"}}");
	else
		snprintf(json, sizeof(json),
		         "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"args\":{\"name\":\"thread %d\"}}",
		         thread.tid, thread.tid - 1);
	writeLocked(json);
}

int threadId()
{
	if (thread.tid == 0)
	{
		std::lock_guard<std::mutex> lock(fileMutex);
		nameThreadLocked();
	}
	return thread.tid;
}

void writeSpan(const std::string &name, Nanos start, Nanos end, int tid, const char *args)
{
	Line json;
	json << "{\"name\":\"" << name << "\",\"ph\":\"X\",\"ts\":";
	appendMicros(json, start);
	json << ",\"dur\":";
	appendMicros(json, end - start);
	json << ",\"pid\":1,\"tid\":";
	appendInteger(json, tid);
	if (args != nullptr)
	{
		json << ",\"args\":";
		json.add(args, strlen(args));
	}
	json << "}";
	write(json.c_str());
}

void writeCounter(const char *name, Nanos ts, double value)
{
	Line json;
	json << "{\"name\":\"";
	json.add(name, strlen(name));
	json << "\",\"ph\":\"C\",\"ts\":";
	appendMicros(json, ts);
	json << ",\"pid\":1,\"args\":{\"value\":";
	appendNumber(json, value);
	json << "}}";
	write(json.c_str());
}

// Closes the top span of the calling thread at time end.
void closeSpan(Nanos end, const char *args)
{
	Span span = std::move(thread.stack.back());
	thread.stack.pop_back();
	int tid = threadId();
	writeSpan(span.name, span.start, end, tid, args);
	// A part of the frame itself: the largest one dominates it.
	if (tid == MAIN_THREAD && inFrame && thread.stack.size() == frameDepth && end - span.start > current.dominantDuration)
	{
		current.dominant = span.name;
		current.dominantDuration = end - span.start;
	}
}

double percentile(const std::vector<double> &sorted, double p)
{
	// Nearest rank.
	size_t rank = (size_t) std::ceil(p / 100.0 * (double) sorted.size());
	return sorted[std::min(sorted.size() - 1, rank > 0 ? rank - 1 : 0)];
}

void printSummary()
{
	if (frames.empty())
	{
		printf("[profile] no frame was run; trace in %s\n", fileName.c_str());
		return;
	}
	std::vector<double> times;
	times.reserve(frames.size());
	double total = 0;
	for (const FrameRecord &f : frames)
	{
		times.push_back(f.duration / 1e6);
		total += f.duration / 1e6;
	}
	std::sort(times.begin(), times.end());
	printf("[profile] %zu frames in %.3f s; trace in %s\n", frames.size(), total / 1000.0, fileName.c_str());
	printf("[profile] frame time: p50 %.3f ms, p95 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(times, 50),
	       percentile(times, 95), percentile(times, 99), times.back());
	std::vector<const FrameRecord *> worst;
	for (const FrameRecord &f : frames)
		worst.push_back(&f);
	size_t n = std::min<size_t>(5, worst.size());
	std::partial_sort(worst.begin(), worst.begin() + n, worst.end(),
	                  [](const FrameRecord *a, const FrameRecord *b) { return a->duration > b->duration; });
	printf("[profile] worst frames:\n");
	for (size_t i = 0; i < n; i++)
	{
		const FrameRecord *f = worst[i];
		if (f->dominant.empty())
			printf("[profile]   frame %ld: %.3f ms\n", f->number, f->duration / 1e6);
		else
			printf("[profile]   frame %ld: %.3f ms, mostly %s (%.3f ms)\n", f->number, f->duration / 1e6,
			       f->dominant.c_str(), f->dominantDuration / 1e6);
	}
	fflush(stdout);
}

} // anonymous namespace

bool isEnabled()
{
	// Acquire: a thread that sees it on sees the opened file and clock too.
	return enabled.load(std::memory_order_acquire);
}

void open(const std::string &name)
{
	std::lock_guard<std::mutex> lock(fileMutex);
	if (file != nullptr && name == fileName)
		return;
	FILE *f = fopen(name.c_str(), "w");
	if (f == nullptr)
		throw Exception("Could not open %s for the profile: %s", name.c_str(), strerror(errno));
	if (file != nullptr)
		fclose(file);
	file = f;
	fileName = name;
	setvbuf(file, nullptr, _IOFBF, 1 << 16);
	epoch = Clock::now();
	fputs("[", file);
	firstEvent = true;
	closedAt = -1;
	writeLocked("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"args\":{\"name\":\"voze\"}}");
	// The thread that opens the profile is the main loop's: track 1.
	if (thread.tid == 0)
		nameThreadLocked();
	enabled = true;
}

void beginSpan(const char *name, size_t length)
{
	if (!isEnabled())
		return;
	if (thread.stack.size() >= MAX_DEPTH)
	{
		thread.overflow++;
		return;
	}
	Span span;
	escape(span.name, name, length);
	span.start = now();
	thread.stack.push_back(std::move(span));
}

void endSpan()
{
	if (!isEnabled())
		return;
	if (thread.overflow > 0)
	{
		thread.overflow--;
		return;
	}
	// A pop without a push is left alone rather than closing the frame's.
	if (thread.stack.size() <= (thread.tid == MAIN_THREAD && inFrame ? frameDepth : 0))
		return;
	closeSpan(now(), nullptr);
}

size_t enterSpan(const char *name, size_t length)
{
	size_t depth = thread.stack.size();
	beginSpan(name, length);
	return depth;
}

void leaveSpan(size_t depth)
{
	if (!isEnabled() || thread.stack.size() <= depth)
		return;
	Nanos end = now();
	// What the game opened inside and left open ends here.
	while (thread.stack.size() > depth + 1)
		closeSpan(end, "{\"unfinished\":true}");
	closeSpan(end, nullptr);
}

void mark(const char *name, size_t length)
{
	if (!isEnabled())
		return;
	std::string escaped;
	escape(escaped, name, length);
	Line json;
	json << "{\"name\":\"" << escaped << "\",\"ph\":\"i\",\"s\":\"t\",\"ts\":";
	appendMicros(json, now());
	json << ",\"pid\":1,\"tid\":";
	appendInteger(json, threadId());
	json << "}";
	write(json.c_str());
}

void count(const char *name, size_t length, double value)
{
	if (!isEnabled())
		return;
	std::string escaped;
	escape(escaped, name, length);
	writeCounter(escaped.c_str(), now(), value);
}

void beginFrame(long number)
{
	if (!isEnabled())
		return;
	if (threadId() != MAIN_THREAD)
		return;
	inFrame = true;
	frameNumber = number;
	frameStart = now();
	frameDepth = thread.stack.size();
	current = FrameRecord { number, 0, std::string(), 0 };
	haveGraphics = false;
}

void graphicsStats(double drawCalls, double canvasSwitches, double textureBytes)
{
	graphics[0] = drawCalls;
	graphics[1] = canvasSwitches;
	graphics[2] = textureBytes;
	haveGraphics = true;
}

void endFrame(double luaKilobytes, double collectorCycles)
{
	if (!isEnabled() || !inFrame)
		return;
	Nanos end = now();
	while (thread.stack.size() > frameDepth)
		closeSpan(end, "{\"unfinished\":true}");
	inFrame = false;
	char args[64];
	snprintf(args, sizeof(args), "{\"frame\":%ld}", frameNumber);
	writeSpan("frame", frameStart, end, MAIN_THREAD, args);
	if (haveGraphics)
	{
		writeCounter("draw calls", frameStart, graphics[0]);
		writeCounter("canvas switches", frameStart, graphics[1]);
		writeCounter("texture memory (bytes)", frameStart, graphics[2]);
	}
	writeCounter("Lua memory (KB)", frameStart, std::round(luaKilobytes));
	writeCounter("collector cycles", frameStart, collectorCycles);
	current.duration = end - frameStart;
	frames.push_back(std::move(current));
}

void timerStep(double dt)
{
	if (!isEnabled() || !std::isfinite(dt))
		return;
	// Against the mean of the last second or so of frames: a step over twice
	// that, and at least 4 ms over it, is a hitch worth finding in the trace.
	const size_t window = 60;
	if (recentDeltas.size() >= 10)
	{
		double mean = recentSum / (double) recentDeltas.size();
		if (dt > 2.0 * mean && dt - mean > 0.004)
		{
			// Rare: printf's cost does not matter here.
			char json[240];
			snprintf(json, sizeof(json),
			         "{\"name\":\"timer.step outlier\",\"ph\":\"i\",\"s\":\"p\",\"ts\":%.3f,\"pid\":1,\"tid\":%d,"
			         "\"args\":{\"dt (ms)\":%.3f,\"recent mean (ms)\":%.3f}}",
			         now() / 1000.0, threadId(), dt * 1000.0, mean * 1000.0);
			write(json);
		}
	}
	recentDeltas.push_back(dt);
	recentSum += dt;
	if (recentDeltas.size() > window)
	{
		recentSum -= recentDeltas.front();
		recentDeltas.pop_front();
	}
}

void endRun()
{
	if (!isEnabled())
		return;
	// A frame the run left in the middle (the quit is taken in its events)
	// did not run: it is not counted, and its open spans are dropped.
	if (inFrame)
	{
		thread.stack.resize(frameDepth);
		inFrame = false;
	}
	printSummary();
	frames.clear();
	recentDeltas.clear();
	recentSum = 0;
	std::lock_guard<std::mutex> lock(fileMutex);
	if (file == nullptr)
		return;
	if (closedAt < 0)
	{
		closedAt = ftell(file);
		fputs("\n]\n", file);
	}
	fflush(file);
}

} // profiler
} // voze

namespace
{

using namespace voze;

int w_push(lua_State *L)
{
	size_t length = 0;
	const char *name = luaL_checklstring(L, 1, &length);
	profiler::beginSpan(name, length);
	return 0;
}

int w_pop(lua_State *)
{
	profiler::endSpan();
	return 0;
}

int w_mark(lua_State *L)
{
	size_t length = 0;
	const char *name = luaL_checklstring(L, 1, &length);
	profiler::mark(name, length);
	return 0;
}

int w_count(lua_State *L)
{
	size_t length = 0;
	const char *name = luaL_checklstring(L, 1, &length);
	double value = luaL_checknumber(L, 2);
	if (!std::isfinite(value))
		return luaL_argerror(L, 2, "finite number expected");
	profiler::count(name, length, value);
	return 0;
}

// Off, the functions are empty Lua functions, which the compiler removes from
// a game's traces; on, the C ones. span closes its span whatever f returns.
const char moduleChunk[] = R"lua(
local on, push, pop, mark, count = ...
if not on then
	local function nothing() end
	return {
		push = nothing, pop = nothing, mark = nothing, count = nothing,
		span = function(name, f, ...) return f(...) end,
		isEnabled = function() return false end,
	}
end
local function finish(...)
	pop()
	return ...
end
return {
	push = push, pop = pop, mark = mark, count = count,
	span = function(name, f, ...)
		push(name)
		return finish(f(...))
	end,
	isEnabled = function() return true end,
}
)lua";

} // anonymous namespace

extern "C" int luaopen_profiler(lua_State *L)
{
	if (luaL_loadbuffer(L, moduleChunk, sizeof(moduleChunk) - 1, "=profiler") != 0)
		return lua_error(L);
	lua_pushboolean(L, profiler::isEnabled());
	lua_pushcfunction(L, w_push);
	lua_pushcfunction(L, w_pop);
	lua_pushcfunction(L, w_mark);
	lua_pushcfunction(L, w_count);
	lua_call(L, 5, 1);
	return 1;
}
