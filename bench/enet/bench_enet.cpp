// The enet library from Lua next to a bare C client and server using libenet
// directly, on the loopback address. Each side is a client in this process
// and a server in a child process (forked per run): the bare side both in C,
// the Lua side both in Lua through require("enet"). Both sides do the same
// work the same way:
// - The server creates a host on 127.0.0.1, one channel, and services it with
//   a 1 s timeout until its client disconnects. A received packet that starts
//   with 'p' is sent back (reliable); the others are counted, and after every
//   BATCH of them the server sends a 1-byte 'a' (reliable).
// - The client creates a host, connects, and waits for "connected" before
//   timing.
// - RoundTrip: the client sends a 32-byte reliable 'p' packet and services
//   its host (1 s timeout) until the echo arrives. One iteration is one round
//   trip.
// - Packets: the client sends BATCH reliable 64-byte packets, then services
//   until the server's 'a' arrives. Reported as packets per second.
// Every received packet is taken out of the library as it would be by a
// game: the bare side reads the packet's data and destroys it, the Lua side
// gets the event table with the data as a string.
//
// Two figures per comparison, each against the goal of at least 0.9x the
// bare throughput: wall-clock time per iteration (what a player sees; it
// includes the loopback and waking the other process) and the CPU time both
// processes spend per iteration (client CPU of the timed loop plus the server's
// CPU between the connection and the disconnection, which the server reports
// through a pipe). The machine may be shared: runs are repeated in a random
// order and medians kept.

#include "voze/voze.h"

#include "../common/ratio_main.h"
#include "../common/voze_state.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <valgrind/callgrind.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace voze;

namespace
{

const int BATCH = 100;
const enet_uint32 TIMEOUT_MS = 1000;

double processCpuTime()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + ts.tv_nsec / 1e9;
}

// The start and end of a measured part: CPU seconds, and under callgrind
// (valgrind --tool=callgrind --compress-strings=no
// --callgrind-out-file=out.%p bench_enet ...) the instructions of just that
// part in a dump of their own per process, so a server's serving is told
// from its start-up and from the client.
double measureStart()
{
	CALLGRIND_ZERO_STATS;
	return processCpuTime();
}

double measureEnd(double start, const char *part)
{
	double cpu = processCpuTime() - start;
	CALLGRIND_DUMP_STATS_AT(part);
	return cpu;
}

// Where the scheduler puts the two processes changes the wall-clock figures
// by more than the difference being measured (the same CPU, hyperthreads of
// one core, two cores), so when the benchmark may use two CPUs or more the
// client keeps to the first and every server to the second, on both sides.
int pinnedCpus[2] = { -1, -1 };

void choosePinnedCpus()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return;
	int found = 0;
	for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; cpu++)
		if (CPU_ISSET(cpu, &set))
			pinnedCpus[found++] = cpu;
	if (found < 2)
		pinnedCpus[0] = pinnedCpus[1] = -1;
}

void pinTo(int cpu)
{
	if (cpu < 0)
		return;
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu, &set);
	sched_setaffinity(0, sizeof(set), &set);
}

// The server process -----------------------------------------------------------

// What a server child writes to its pipe: its address once listening, and
// the CPU seconds it spent serving when its client has gone.
struct ServerReport
{
	char address[64];
	double cpu;
};

bool writeAll(int fd, const void *data, size_t size)
{
	return write(fd, data, size) == (ssize_t) size;
}

bool readAll(int fd, void *data, size_t size)
{
	char *p = (char *) data;
	while (size > 0)
	{
		ssize_t n = read(fd, p, size);
		if (n <= 0)
			return false;
		p += n;
		size -= (size_t) n;
	}
	return true;
}

// Returns the server's CPU time from connect to disconnect, or -1.
double bareServe(int fd)
{
	enet_initialize();
	ENetAddress address;
	enet_address_set_host(&address, "127.0.0.1");
	address.port = 0;
	ENetHost *host = enet_host_create(&address, 4, 1, 0, 0);
	if (host == nullptr)
		return -1;
	enet_socket_get_address(host->socket, &address);
	ServerReport report {};
	snprintf(report.address, sizeof(report.address), "127.0.0.1:%d", (int) address.port);
	writeAll(fd, report.address, sizeof(report.address));

	double start = 0, cpu = -1;
	int count = 0;
	const enet_uint8 ack = 'a';
	for (bool done = false; !done;)
	{
		ENetEvent e;
		if (enet_host_service(host, &e, TIMEOUT_MS) <= 0)
			continue;
		switch (e.type)
		{
		case ENET_EVENT_TYPE_CONNECT:
			start = measureStart();
			break;
		case ENET_EVENT_TYPE_RECEIVE:
			if (e.packet->dataLength > 0 && e.packet->data[0] == 'p')
				enet_peer_send(e.peer, 0, enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
			else if (++count == BATCH)
			{
				count = 0;
				enet_peer_send(e.peer, 0, enet_packet_create(&ack, 1, ENET_PACKET_FLAG_RELIABLE));
			}
			enet_packet_destroy(e.packet);
			break;
		case ENET_EVENT_TYPE_DISCONNECT:
			cpu = measureEnd(start, "server");
			done = true;
			break;
		default:
			break;
		}
	}
	enet_host_destroy(host);
	return cpu;
}

// Returns the address and the function that serves until the client leaves
// (returning the CPU seconds from connect to disconnect).
const char *luaServer = R"(
local enet = require("enet")
local measureStart, measureEnd, batch, timeout = ...
local host = assert(enet.host_create("127.0.0.1:*", 4, 1))
return host:get_socket_address(), function()
  local count, start = 0, 0
  while true do
    local e = host:service(timeout)
    if e then
      if e.type == "receive" then
        local data = e.data
        if data:byte(1) == 112 then -- 'p'
          e.peer:send(data, 0, "reliable")
        else
          count = count + 1
          if count == batch then
            count = 0
            e.peer:send("a", 0, "reliable")
          end
        end
      elseif e.type == "connect" then
        start = measureStart()
      elseif e.type == "disconnect" then
        local cpu = measureEnd(start)
        host:destroy()
        return cpu
      end
    end
  end
end
)";

int l_measureStart(lua_State *L)
{
	lua_pushnumber(L, measureStart());
	return 1;
}

int l_measureEnd(lua_State *L)
{
	lua_pushnumber(L, measureEnd(luaL_checknumber(L, 1), "server"));
	return 1;
}

double luaServe(int fd)
{
	lua_State *L = bench::newVozeState();
	if (L == nullptr)
		return -1;
	double cpu = -1;
	if (luaL_loadstring(L, luaServer) == 0)
	{
		lua_pushcfunction(L, l_measureStart);
		lua_pushcfunction(L, l_measureEnd);
		lua_pushinteger(L, BATCH);
		lua_pushinteger(L, TIMEOUT_MS);
		if (lua_pcall(L, 4, 2, 0) == 0)
		{
			ServerReport report {};
			snprintf(report.address, sizeof(report.address), "%s", lua_tostring(L, -2));
			writeAll(fd, report.address, sizeof(report.address));
			if (lua_pcall(L, 0, 1, 0) == 0)
				cpu = lua_tonumber(L, -1);
		}
	}
	if (cpu < 0)
		fprintf(stderr, "Lua server: %s\n", lua_tostring(L, -1));
	lua_close(L);
	return cpu;
}

// A server child process and its pipe.
class ServerProcess
{
public:
	explicit ServerProcess(bool lua)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		pid = fork();
		if (pid == 0)
		{
			// Never outlive the benchmark.
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			pinTo(pinnedCpus[1]);
			close(fds[0]);
			double cpu = lua ? luaServe(fds[1]) : bareServe(fds[1]);
			writeAll(fds[1], &cpu, sizeof(cpu));
			_exit(cpu >= 0 ? 0 : 1);
		}
		close(fds[1]);
		fd = fds[0];
		if (pid > 0 && readAll(fd, address, sizeof(address)))
			listening = true;
	}

	// The server's CPU seconds, once its client has disconnected; -1 when it
	// failed.
	double finish()
	{
		double cpu = -1;
		if (!readAll(fd, &cpu, sizeof(cpu)))
			cpu = -1;
		return cpu;
	}

	~ServerProcess()
	{
		if (fd >= 0)
			close(fd);
		if (pid > 0)
		{
			// A server that has reported ends by itself; it is given a
			// moment, so a profiler running it can write its output.
			pid_t ended = 0;
			for (int i = 0; i < 500 && (ended = waitpid(pid, nullptr, WNOHANG)) == 0; i++)
				usleep(10000);
			if (ended == 0)
			{
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
			}
		}
	}

	bool listening = false;
	char address[64] = "";

private:
	pid_t pid = -1;
	int fd = -1;
};

// Records what both processes spent per iteration.
void reportCpu(benchmark::State &state, double clientCpu, double serverCpu)
{
	if (serverCpu < 0)
	{
		state.SkipWithError("the server failed");
		return;
	}
	state.counters["cpu_both"] = benchmark::Counter((clientCpu + serverCpu) / (double) state.iterations());
}

// Bare libenet client ------------------------------------------------------------

class BareClient
{
public:
	explicit BareClient(const char *address)
	{
		enet_initialize();
		ENetAddress a;
		std::string text(address);
		size_t colon = text.rfind(':');
		enet_address_set_host(&a, text.substr(0, colon).c_str());
		a.port = (enet_uint16) atoi(text.c_str() + colon + 1);
		host = enet_host_create(nullptr, 1, 1, 0, 0);
		peer = enet_host_connect(host, &a, 1, 0);
		ENetEvent e;
		while (enet_host_service(host, &e, TIMEOUT_MS) > 0)
			if (e.type == ENET_EVENT_TYPE_CONNECT)
			{
				connected = true;
				break;
			}
	}

	~BareClient()
	{
		if (connected)
		{
			enet_peer_disconnect(peer, 0);
			ENetEvent e;
			while (enet_host_service(host, &e, TIMEOUT_MS) > 0)
			{
				if (e.type == ENET_EVENT_TYPE_RECEIVE)
					enet_packet_destroy(e.packet);
				if (e.type == ENET_EVENT_TYPE_DISCONNECT)
					break;
			}
		}
		enet_host_destroy(host);
	}

	// Services until a packet arrives; false after a timeout.
	bool waitReceive()
	{
		ENetEvent e;
		while (enet_host_service(host, &e, TIMEOUT_MS) > 0)
			if (e.type == ENET_EVENT_TYPE_RECEIVE)
			{
				benchmark::DoNotOptimize(e.packet->data[0]);
				enet_packet_destroy(e.packet);
				return true;
			}
		return false;
	}

	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;
	bool connected = false;
};

void Bare_Run(benchmark::State &state, bool packets)
{
	ServerProcess server(false);
	if (!server.listening)
	{
		state.SkipWithError("no server");
		return;
	}
	double clientCpu = 0;
	{
		BareClient client(server.address);
		if (!client.connected)
		{
			state.SkipWithError("cannot connect");
			return;
		}
		char ping[32];
		memset(ping, 'p', sizeof(ping));
		char payload[64] = { 0 };
		double start = measureStart();
		for (auto _ : state)
		{
			if (packets)
				for (int i = 0; i < BATCH; i++)
					enet_peer_send(client.peer, 0, enet_packet_create(payload, sizeof(payload), ENET_PACKET_FLAG_RELIABLE));
			else
				enet_peer_send(client.peer, 0, enet_packet_create(ping, sizeof(ping), ENET_PACKET_FLAG_RELIABLE));
			if (!client.waitReceive())
			{
				state.SkipWithError("no answer from the server");
				break;
			}
		}
		clientCpu = measureEnd(start, "client");
	}
	reportCpu(state, clientCpu, server.finish());
	if (packets)
		state.SetItemsProcessed((int64_t) state.iterations() * BATCH);
}

// Lua client ---------------------------------------------------------------------

const char *luaClient = R"(
local enet = require("enet")
local address, batch, timeout = ...
local client = enet.host_create(nil, 1, 1)
local peer = client:connect(address, 1)
local e = client:service(timeout)
assert(e and e.type == "connect", "cannot connect")

local function waitReceive()
  while true do
    local e = client:service(timeout)
    if not e then error("no answer from the server") end
    if e.type == "receive" then return e.data end
  end
end

local ping = string.rep("p", 32)
local payload = string.rep("\0", 64)
return {
  roundtrip = function()
    peer:send(ping, 0, "reliable")
    waitReceive()
  end,
  packets = function()
    for i = 1, batch do peer:send(payload, 0, "reliable") end
    waitReceive()
  end,
  close = function()
    peer:disconnect()
    repeat local e = client:service(timeout) until not e or e.type == "disconnect"
    client:destroy()
  end,
}
)";

void Lua_Run(benchmark::State &state, bool packets)
{
	ServerProcess server(true);
	lua_State *L = bench::newVozeState();
	if (!server.listening || L == nullptr)
	{
		state.SkipWithError("no server");
		if (L)
			lua_close(L);
		return;
	}
	luaL_loadstring(L, luaClient);
	lua_pushstring(L, server.address);
	lua_pushinteger(L, BATCH);
	lua_pushinteger(L, TIMEOUT_MS);
	if (lua_pcall(L, 3, 1, 0) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	int funcs = lua_gettop(L);
	lua_getfield(L, funcs, packets ? "packets" : "roundtrip");
	int run = lua_gettop(L);
	double start = measureStart();
	for (auto _ : state)
	{
		lua_pushvalue(L, run);
		if (lua_pcall(L, 0, 0, 0) != 0)
		{
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	double clientCpu = measureEnd(start, "client");
	lua_getfield(L, funcs, "close");
	lua_pcall(L, 0, 0, 0);
	lua_close(L);
	reportCpu(state, clientCpu, server.finish());
	if (packets)
		state.SetItemsProcessed((int64_t) state.iterations() * BATCH);
}

void Bare_RoundTrip(benchmark::State &state)
{
	Bare_Run(state, false);
}

void Lua_RoundTrip(benchmark::State &state)
{
	Lua_Run(state, false);
}

void Bare_Packets(benchmark::State &state)
{
	Bare_Run(state, true);
}

void Lua_Packets(benchmark::State &state)
{
	Lua_Run(state, true);
}

BENCHMARK(Bare_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Lua_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Bare_Packets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Lua_Packets)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The ratios after the usual table: wall-clock throughput and the CPU of both
// processes, Lua against bare (runs timed by the wall clock are named
// "<name>/real_time").
class RatioReporter : public bench::MedianReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		MedianReporter::ReportRuns(runs);
		for (const Run &r : runs)
		{
			bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			auto it = r.counters.find("cpu_both");
			if ((median || r.run_type == Run::RT_Iteration) && it != r.counters.end())
				cpuBoth[r.run_name.str()] = it->second.value;
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		const char *goal = "at least 0.9x";
		throughput("enet round trips/s, Lua client+server vs bare C (wall)", "Lua_RoundTrip/real_time", "Bare_RoundTrip/real_time", goal, true);
		cpuRatio("enet round trips, Lua vs bare C (CPU of both processes)", "Lua_RoundTrip/real_time", "Bare_RoundTrip/real_time", goal);
		throughput("enet packets/s, Lua client+server vs bare C (wall)", "Lua_Packets/real_time", "Bare_Packets/real_time", goal, true);
		cpuRatio("enet packets, Lua vs bare C (CPU of both processes)", "Lua_Packets/real_time", "Bare_Packets/real_time", goal);
		double bare = perIteration("Bare_Packets/real_time", true), lua = perIteration("Lua_Packets/real_time", true);
		if (bare > 0 && lua > 0)
			printf("packets/s (wall): Lua %.0f, bare %.0f\n", BATCH / lua, BATCH / bare);
	}

private:
	void cpuRatio(const std::string &what, const std::string &lua, const std::string &bare, const std::string &goal)
	{
		double l = cpuBoth[lua], b = cpuBoth[bare];
		if (l > 0 && b > 0)
		{
			printf("%s: Lua %.1f us, bare %.1f us per iteration\n", what.c_str(), l * 1e6, b * 1e6);
			bench::printRatio(what, b / l, goal);
		}
	}

	std::map<std::string, double> cpuBoth;
};

} // anonymous namespace

int main(int argc, char **argv)
{
	choosePinnedCpus();
	pinTo(pinnedCpus[0]);
	// Slow drifts of a shared machine should fall on both sides alike.
	std::vector<char *> args(argv, argv + argc);
	char interleave[] = "--benchmark_enable_random_interleaving=true";
	if (argc == 1)
		args.push_back(interleave);
	RatioReporter reporter;
	return bench::runWithReporter((int) args.size(), args.data(), reporter, 9);
}
