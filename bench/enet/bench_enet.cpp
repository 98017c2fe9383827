// The enet library from Lua next to a bare C client and server using libenet
// directly, on the loopback address, both hosts serviced in one thread.
//
// Both sides do the same work:
// - RoundTrip: the client sends a 32-byte reliable packet, both hosts are
//   serviced (timeout 0) until the server receives it, the server sends it
//   back, both are serviced until the client has it. One iteration is one
//   round trip.
// - Packets: the client sends 100 reliable 64-byte packets, then both hosts
//   are serviced until the server has received all of them. Reported as
//   packets per second.
// Goal: the Lua binding keeps at least 0.9x the bare throughput. The ratios
// of CPU times are printed after the runs.

#include "voze/voze.h"

#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace voze;

namespace
{

const int BATCH = 100;

// Bare libenet ----------------------------------------------------------------

struct BarePair
{
	ENetHost *server = nullptr, *client = nullptr;
	ENetPeer *toServer = nullptr, *toClient = nullptr;

	BarePair()
	{
		enet_initialize();
		ENetAddress address;
		enet_address_set_host(&address, "127.0.0.1");
		address.port = 0;
		server = enet_host_create(&address, 4, 1, 0, 0);
		enet_socket_get_address(server->socket, &address);
		client = enet_host_create(nullptr, 1, 1, 0, 0);
		toServer = enet_host_connect(client, &address, 1, 0);
		while (toClient == nullptr || toServer->state != ENET_PEER_STATE_CONNECTED)
		{
			ENetEvent e;
			while (enet_host_service(server, &e, 1) > 0)
				if (e.type == ENET_EVENT_TYPE_CONNECT)
					toClient = e.peer;
			while (enet_host_service(client, &e, 1) > 0)
			{
			}
		}
	}

	~BarePair()
	{
		enet_host_destroy(client);
		enet_host_destroy(server);
	}

	// Services both until `host` has received `count` packets.
	void pumpUntil(ENetHost *host, int count)
	{
		int got = 0;
		while (got < count)
		{
			ENetEvent e;
			for (ENetHost *h : { client, server })
				while (enet_host_service(h, &e, 0) > 0)
				{
					if (e.type == ENET_EVENT_TYPE_RECEIVE)
					{
						if (h == host)
							got++;
						enet_packet_destroy(e.packet);
					}
				}
		}
	}
};

void Bare_RoundTrip(benchmark::State &state)
{
	BarePair p;
	char data[32] = "ping ping ping ping ping ping";
	for (auto _ : state)
	{
		enet_peer_send(p.toServer, 0, enet_packet_create(data, sizeof(data), ENET_PACKET_FLAG_RELIABLE));
		p.pumpUntil(p.server, 1);
		enet_peer_send(p.toClient, 0, enet_packet_create(data, sizeof(data), ENET_PACKET_FLAG_RELIABLE));
		p.pumpUntil(p.client, 1);
	}
}

void Bare_Packets(benchmark::State &state)
{
	BarePair p;
	char data[64] = { 0 };
	for (auto _ : state)
	{
		for (int i = 0; i < BATCH; i++)
			enet_peer_send(p.toServer, 0, enet_packet_create(data, sizeof(data), ENET_PACKET_FLAG_RELIABLE));
		p.pumpUntil(p.server, BATCH);
	}
	state.SetItemsProcessed((int64_t) state.iterations() * BATCH);
}

// Through the Lua binding ------------------------------------------------------------

const char *luaSetup = R"(
local enet = require("enet")
local server = assert(enet.host_create("127.0.0.1:*", 4, 1))
local client = enet.host_create(nil, 1, 1)
local toServer = client:connect(server:get_socket_address(), 1)
local toClient
while not toClient or toServer:state() ~= "connected" do
  local e = server:service(1)
  while e do
    if e.type == "connect" then toClient = e.peer end
    e = server:service(1)
  end
  while client:service(1) do end
end

local function pumpUntil(host, count)
  local got = 0
  while got < count do
    local e = client:service(0)
    while e do
      if e.type == "receive" and host == client then got = got + 1 end
      e = client:service(0)
    end
    e = server:service(0)
    while e do
      if e.type == "receive" and host == server then got = got + 1 end
      e = server:service(0)
    end
  end
end

local ping = string.rep("p", 32)
local payload = string.rep("\0", 64)
return {
  roundtrip = function()
    toServer:send(ping, 0, "reliable")
    pumpUntil(server, 1)
    toClient:send(ping, 0, "reliable")
    pumpUntil(client, 1)
  end,
  packets = function(batch)
    for i = 1, batch do toServer:send(payload, 0, "reliable") end
    pumpUntil(server, batch)
  end,
  close = function() client:destroy() server:destroy() end,
}
)";

void Lua_Run(benchmark::State &state, const char *which)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	luaL_dostring(L, "require('voze')");
	if (luaL_dostring(L, luaSetup) != 0)
	{
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	int funcs = lua_gettop(L);
	bool packets = std::string(which) == "packets";
	for (auto _ : state)
	{
		lua_getfield(L, funcs, which);
		lua_pushinteger(L, BATCH);
		lua_call(L, 1, 0);
	}
	if (packets)
		state.SetItemsProcessed((int64_t) state.iterations() * BATCH);
	lua_getfield(L, funcs, "close");
	lua_call(L, 0, 0);
	lua_close(L);
}

void Lua_RoundTrip(benchmark::State &state)
{
	Lua_Run(state, "roundtrip");
}

void Lua_Packets(benchmark::State &state)
{
	Lua_Run(state, "packets");
}

BENCHMARK(Bare_RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(Bare_Packets)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_Packets)->Unit(benchmark::kMicrosecond);

// The Lua/bare throughput ratios next to the goal, after the usual table.
class RatioReporter : public bench::MedianReporter
{
public:
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		double bareRtt = perIteration("Bare_RoundTrip"), luaRtt = perIteration("Lua_RoundTrip");
		if (bareRtt > 0 && luaRtt > 0)
			printf("round trip: Lua %.1f us, bare %.1f us: throughput = %.2fx bare libenet (goal: at least 0.9x)\n", luaRtt * 1e6,
			       bareRtt * 1e6, bareRtt / luaRtt);
		double barePk = perIteration("Bare_Packets"), luaPk = perIteration("Lua_Packets");
		if (barePk > 0 && luaPk > 0)
			printf("packets: Lua %.0f/s, bare %.0f/s: throughput = %.2fx bare libenet (goal: at least 0.9x)\n", BATCH / luaPk,
			       BATCH / barePk, barePk / luaPk);
	}
};

} // anonymous namespace

int main(int argc, char **argv)
{
	RatioReporter reporter;
	return bench::runWithReporter(argc, argv, reporter);
}
