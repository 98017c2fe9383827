// The enet library: a Lua binding of Debian's libenet for games that want
// real-time networking over UDP (reliable, unreliable and unsequenced
// packets on numbered channels).
//
//   local enet = require("enet")
//   local host = enet.host_create("*:6789")          -- a server
//   local client = enet.host_create()                -- a client
//   local peer = client:connect("localhost:6789")
//   local event = host:service(100)                  -- { type, peer, data, channel }
//
// Hosts and peers are userdata. A peer is one object per connection slot of
// its host, so peers compare equal and can key tables. A destroyed host, a
// peer of one, a send on a peer that is not connected and data over the
// host's packet limit raise errors instead of reaching the library.

#include "voze/libraries.h"

#include "common/embedded.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The Lua half of the binding (the FFI versions of the per-packet methods).
extern const unsigned char voze_enet_lua[];
extern const size_t voze_enet_lua_size;

namespace voze
{

namespace
{

// Registry keys of the two metatables; luaL_checkudata compares against them and shows the name in
// its type errors.
const char *HOST_MT = "enet_host";
const char *PEER_MT = "enet_peer";

// The box is Lua's and outlives the ENet host: destroying the host sets the pointer to null, and
// every later use through the host or its peers tests for that.
struct HostBox
{
	ENetHost *host;
};

struct PeerBox
{
	// Points into the host's peer array, so it is valid only while owner->host is not null.
	ENetPeer *peer;
	HostBox *owner; // kept alive by the peer's environment table
};

// Host: the host userdata at idx, which must not be destroyed.
ENetHost *checkHost(lua_State *L, int idx)
{
	HostBox *box = (HostBox *) luaL_checkudata(L, idx, HOST_MT);
	if (box->host == nullptr)
		luaL_error(L, "the host has been destroyed");
	return box->host;
}

// Tests the owner before handing out the pointer, since destroying a host frees its peers' memory
// too. It says nothing about the connection; w_Peer_send checks that itself.
ENetPeer *checkPeer(lua_State *L, int idx)
{
	PeerBox *box = (PeerBox *) luaL_checkudata(L, idx, PEER_MT);
	if (box->owner->host == nullptr)
		luaL_error(L, "the peer's host has been destroyed");
	return box->peer;
}

enet_uint32 checkUInt32(lua_State *L, int idx, const char *what)
{
	double n = luaL_checknumber(L, idx);
	// Written as a negated range so that NaN fails too. Converting a double outside the range
	// would be undefined; a fraction is cut, so 1.9 becomes 1.
	if (!(n >= 0.0 && n <= 4294967295.0))
		luaL_error(L, "bad argument #%d (%s must be between 0 and 4294967295)", idx, what);
	return (enet_uint32) n;
}

enet_uint32 optUInt32(lua_State *L, int idx, enet_uint32 def, const char *what)
{
	return lua_isnoneornil(L, idx) ? def : checkUInt32(L, idx, what);
}

// "host:port"; "*" as the host means any address, "*" as the port any port.
void checkAddress(lua_State *L, int idx, ENetAddress &address)
{
	size_t len;
	const char *text = luaL_checklstring(L, idx, &len);
	// Splits at the last colon and refuses text with no colon, nothing before it or nothing after
	// it: "host", ":80" and "host:" all fail.
	const char *colon = strrchr(text, ':');
	if (colon == nullptr || colon == text || colon[1] == '\0')
		luaL_error(L, "invalid address '%s' (expected \"host:port\")", text);

	std::string hostname(text, colon - text);
	const char *port = colon + 1;
	// Port 0 lets the system choose a free port when a host is bound.
	if (strcmp(port, "*") == 0)
		address.port = 0;
	else
	{
		char *end = nullptr;
		// strtol stops at the first character that is not a digit, so "80x" fails on *end and
		// "70000" on the range.
		long p = strtol(port, &end, 10);
		if (*end != '\0' || p < 0 || p > 65535)
			luaL_error(L, "invalid port in address '%s'", text);
		address.port = (enet_uint16) p;
	}

	// Other names go through the system's resolver, which can block the calling thread.
	if (hostname == "*")
		address.host = ENET_HOST_ANY;
	else if (enet_address_set_host(&address, hostname.c_str()) != 0)
		luaL_error(L, "cannot resolve the host in address '%s'", text);
}

// Pushes exactly one string, with "?" in place of an address that cannot be written, so callers
// can count on the stack.
void pushAddress(lua_State *L, const ENetAddress &address)
{
	char ip[64];
	if (enet_address_get_host_ip(&address, ip, sizeof(ip)) != 0)
		snprintf(ip, sizeof(ip), "%s", "?");
	lua_pushfstring(L, "%s:%d", ip, (int) address.port);
}

// A missing flag means reliable.
enet_uint32 checkFlag(lua_State *L, int idx)
{
	const char *flag = luaL_optstring(L, idx, "reliable");
	if (strcmp(flag, "reliable") == 0)
		return ENET_PACKET_FLAG_RELIABLE;
	if (strcmp(flag, "unsequenced") == 0)
		return ENET_PACKET_FLAG_UNSEQUENCED;
	// No flag bits: such packets may be lost, but late ones are dropped rather than delivered out
	// of order, unlike unsequenced ones.
	if (strcmp(flag, "unreliable") == 0)
		return 0;
	luaL_error(L, "invalid packet flag '%s' (expected \"reliable\", \"unsequenced\" or \"unreliable\")", flag);
	// Not reached, as luaL_error does not return; it satisfies the compiler.
	return 0;
}

// A packet of the string at idx for a host, after the checks the library
// would only report as a bare failure.
ENetPacket *checkPacket(lua_State *L, ENetHost *host, int idx, int channel, enet_uint32 flags)
{
	size_t size;
	const char *data = luaL_checklstring(L, idx, &size);
	// All checks stand before enet_packet_create, because an error raised after it would jump away
	// and leak the packet.
	if (size > host->maximumPacketSize)
		luaL_error(L, "packet of %d bytes is over the limit of %d bytes", (int) size, (int) host->maximumPacketSize);
	if (channel < 0 || (size_t) channel >= host->channelLimit)
		luaL_error(L, "invalid channel %d (the host has channels 0 to %d)", channel, (int) host->channelLimit - 1);
	// The flags used here make ENet copy the bytes, so the Lua string may be collected afterwards.
	// The caller owns the packet until ENet accepts it.
	ENetPacket *packet = enet_packet_create(data, size, flags);
	if (packet == nullptr)
		luaL_error(L, "out of memory for a packet of %d bytes", (int) size);
	return packet;
}

int optChannel(lua_State *L, int idx)
{
	double c = luaL_optnumber(L, idx, 0);
	// Keeps the number within the enet_uint8 that the send calls take. Whether the channel exists
	// is checked later, against the host or the connection.
	if (!(c >= 0.0 && c < 256.0))
		luaL_error(L, "bad argument #%d (channel must be between 0 and 255)", idx);
	return (int) c;
}

// The one peer userdata of a connection slot, from the host's cache (the
// host userdata must be at hostIdx). The cache is keyed by the slot number,
// which the FFI versions of the event methods compute as well.
void pushPeer(lua_State *L, int hostIdx, ENetPeer *peer)
{
	lua_Integer slot = (lua_Integer) (peer - peer->host->peers) + 1;
	lua_getfenv(L, hostIdx); // the host's peer objects
	lua_rawgeti(L, -1, (int) slot);
	if (!lua_isnil(L, -1))
	{
		lua_replace(L, -2);
		return;
	}
	lua_pop(L, 1);

	PeerBox *box = (PeerBox *) lua_newuserdata(L, sizeof(PeerBox));
	box->peer = peer;
	box->owner = (HostBox *) lua_touserdata(L, hostIdx);
	luaL_getmetatable(L, PEER_MT);
	lua_setmetatable(L, -2);
	// The peer keeps its host alive.
	lua_createtable(L, 0, 1);
	lua_pushvalue(L, hostIdx);
	lua_setfield(L, -2, "host");
	lua_setfenv(L, -2);

	lua_pushvalue(L, -1);
	lua_rawseti(L, -3, (int) slot);
	lua_replace(L, -2);
}

// A host gets many events per frame, so service and check_events carry the
// event table's keys and type names, interned once, and the host metatable
// as upvalues: making an event hashes no string and looks nothing up by name.
enum EventUpvalue
{
	// Lua counts upvalues from 1.
	UV_HOST_MT = 1,
	UV_PEER,
	UV_TYPE,
	UV_DATA,
	UV_CHANNEL,
	UV_CONNECT,
	UV_DISCONNECT,
	UV_RECEIVE,
	UV_COUNT = UV_RECEIVE
};

// In the order of the upvalues after the metatable.
const char *const eventStrings[] = { "peer", "type", "data", "channel", "connect", "disconnect", "receive" };
// Seven strings fill upvalues 2 to 8. The assertion checks the count but not the order, so a new
// name must go at the same place in both lists.
static_assert(sizeof(eventStrings) / sizeof(eventStrings[0]) == UV_COUNT - 1, "one string per upvalue");

// The host at idx for a function with the event upvalues: a metatable
// comparison, and the named check only for its error message.
ENetHost *checkEventHost(lua_State *L, int idx)
{
	// (A light userdata may have been given any metatable by the debug
	// library; only a full one can be a host.)
	HostBox *box = lua_type(L, idx) == LUA_TUSERDATA ? (HostBox *) lua_touserdata(L, idx) : nullptr;
	if (box != nullptr && lua_getmetatable(L, idx))
	{
		bool host = lua_rawequal(L, -1, lua_upvalueindex(UV_HOST_MT)) != 0;
		lua_pop(L, 1);
		if (host && box->host != nullptr)
			return box->host;
	}
	return checkHost(L, idx);
}

// Pushes the upvalue string that is an event's key or type name.
inline void pushEventString(lua_State *L, int which)
{
	// Works only inside closures that carry the event upvalues, so pushEvent may be called only
	// from service and check_events.
	lua_pushvalue(L, lua_upvalueindex(which));
}

// An event as a table, or nil for ENET_EVENT_TYPE_NONE.
void pushEvent(lua_State *L, int hostIdx, ENetEvent &event)
{
	if (event.type == ENET_EVENT_TYPE_NONE)
	{
		lua_pushnil(L);
		return;
	}

	// Sized for its fields so that the table does not grow: a receive event has peer, type, data
	// and channel, the others have no channel.
	lua_createtable(L, 0, event.type == ENET_EVENT_TYPE_RECEIVE ? 4 : 3);
	pushEventString(L, UV_PEER);
	pushPeer(L, hostIdx, event.peer);
	lua_rawset(L, -3);

	switch (event.type)
	{
	case ENET_EVENT_TYPE_CONNECT:
	case ENET_EVENT_TYPE_DISCONNECT:
		pushEventString(L, UV_TYPE);
		pushEventString(L, event.type == ENET_EVENT_TYPE_CONNECT ? UV_CONNECT : UV_DISCONNECT);
		lua_rawset(L, -3);
		pushEventString(L, UV_DATA);
		// A 32-bit number given by the side that connected or disconnected; a Lua number holds it
		// exactly.
		lua_pushnumber(L, event.data);
		lua_rawset(L, -3);
		break;
	case ENET_EVENT_TYPE_RECEIVE:
		pushEventString(L, UV_TYPE);
		pushEventString(L, UV_RECEIVE);
		lua_rawset(L, -3);
		pushEventString(L, UV_DATA);
		// Copies the bytes with their length, NUL bytes included, so the packet can be destroyed
		// below. A received packet belongs to the receiver, and without that call each message
		// would leak.
		lua_pushlstring(L, (const char *) event.packet->data, event.packet->dataLength);
		lua_rawset(L, -3);
		pushEventString(L, UV_CHANNEL);
		lua_pushnumber(L, event.channelID);
		lua_rawset(L, -3);
		enet_packet_destroy(event.packet);
		event.packet = nullptr;
		break;
	default:
		break;
	}
}

// enet ---------------------------------------------------------------------

int w_host_create(lua_State *L)
{
	ENetAddress address;
	// Without an address ENet gets a null pointer and makes a client host, which other hosts
	// cannot connect to.
	bool bound = !lua_isnoneornil(L, 1);
	if (bound)
		checkAddress(L, 1, address);

	double peers = luaL_optnumber(L, 2, 64);
	// Checked as a double before the cast to size_t, where a negative value or NaN has no defined
	// result.
	if (!(peers >= 1 && peers <= ENET_PROTOCOL_MAXIMUM_PEER_ID))
		return luaL_error(L, "bad argument #2 (peer count must be between 1 and %d)", (int) ENET_PROTOCOL_MAXIMUM_PEER_ID);
	double channels = luaL_optnumber(L, 3, 1);
	if (!(channels >= 1 && channels <= ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT))
		return luaL_error(L, "bad argument #3 (channel count must be between 1 and %d)", (int) ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT);
	// Zero means no bandwidth limit.
	enet_uint32 in = optUInt32(L, 4, 0, "incoming bandwidth");
	enet_uint32 out = optUInt32(L, 5, 0, "outgoing bandwidth");

	ENetHost *host = enet_host_create(bound ? &address : nullptr, (size_t) peers, (size_t) channels, in, out);
	if (host == nullptr)
	{
		// Returns nil and a message instead of raising, so a script can try another port.
		lua_pushnil(L);
		lua_pushfstring(L, "cannot create a host on '%s' (the address may be in use)", bound ? lua_tostring(L, 1) : "any address");
		return 2;
	}

	HostBox *box = (HostBox *) lua_newuserdata(L, sizeof(HostBox));
	box->host = host;
	luaL_getmetatable(L, HOST_MT);
	lua_setmetatable(L, -2);

	// The host's peer objects as its environment, weak so unused ones can go.
	lua_newtable(L);
	lua_createtable(L, 0, 1);
	lua_pushliteral(L, "v");
	lua_setfield(L, -2, "__mode");
	lua_setmetatable(L, -2);
	// Takes the table off the stack and leaves the host userdata as the result.
	lua_setfenv(L, -2);
	return 1;
}

int w_linked_version(lua_State *L)
{
	ENetVersion v = enet_linked_version();
	lua_pushfstring(L, "%d.%d.%d", (int) ENET_VERSION_GET_MAJOR(v), (int) ENET_VERSION_GET_MINOR(v), (int) ENET_VERSION_GET_PATCH(v));
	return 1;
}

// Host ----------------------------------------------------------------------

// The longest service timeout in milliseconds. The library compares times
// modulo 2^32 and takes a time more than ENET_TIME_OVERFLOW ahead for one
// in the past, so a longer timeout (the largest 32-bit one, say) would not
// wait at all.
const double LONGEST_TIMEOUT = ENET_TIME_OVERFLOW - 1;

// A service timeout in milliseconds: negative and NaN wait not at all, and
// huge ones as long as the library can.
enet_uint32 serviceTimeout(double timeout)
{
	if (!(timeout >= 0.0))
		return 0;
	if (timeout > LONGEST_TIMEOUT)
		return (enet_uint32) LONGEST_TIMEOUT;
	return (enet_uint32) timeout;
}

int w_Host_service(lua_State *L)
{
	ENetHost *host = checkEventHost(L, 1);
	enet_uint32 timeout = serviceTimeout(luaL_optnumber(L, 2, 0));

	ENetEvent event;
	int status = enet_host_service(host, &event, timeout);
	if (status < 0)
		return luaL_error(L, "error servicing the host");
	if (status == 0)
	{
		lua_pushnil(L);
		return 1;
	}
	pushEvent(L, 1, event);
	return 1;
}

int w_Host_check_events(lua_State *L)
{
	ENetHost *host = checkEventHost(L, 1);
	ENetEvent event;
	// Hands out events that are already queued without touching the socket; new traffic needs
	// service or flush.
	int status = enet_host_check_events(host, &event);
	if (status < 0)
		return luaL_error(L, "error checking the host's events");
	if (status == 0)
	{
		lua_pushnil(L);
		return 1;
	}
	pushEvent(L, 1, event);
	return 1;
}

// Returns a peer that is still connecting. The "connect" event comes from a later service call,
// and send raises an error until then.
int w_Host_connect(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	ENetAddress address;
	checkAddress(L, 2, address);
	double channels = luaL_optnumber(L, 3, 1);
	if (!(channels >= 1 && channels <= ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT))
		return luaL_error(L, "bad argument #3 (channel count must be between 1 and %d)", (int) ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT);
	enet_uint32 data = optUInt32(L, 4, 0, "connect data");

	// Each connection takes one of the slots fixed in host_create, and null means that none is
	// free.
	ENetPeer *peer = enet_host_connect(host, &address, (size_t) channels, data);
	if (peer == nullptr)
		return luaL_error(L, "cannot connect to '%s' (no free peer slot on this host)", lua_tostring(L, 2));
	pushPeer(L, 1, peer);
	return 1;
}

int w_Host_flush(lua_State *L)
{
	// Sends what is queued now instead of at the next service call.
	enet_host_flush(checkHost(L, 1));
	return 0;
}

int w_Host_broadcast(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	// Channel and flag are checked before the packet exists, as an error after its creation would
	// leak it.
	int channel = optChannel(L, 3);
	enet_uint32 flags = checkFlag(L, 4);
	ENetPacket *packet = checkPacket(L, host, 2, channel, flags);
	// The library frees the packet when no peer takes it.
	enet_host_broadcast(host, (enet_uint8) channel, packet);
	return 0;
}

int w_Host_channel_limit(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	double limit = luaL_checknumber(L, 2);
	if (!(limit >= 1 && limit <= ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT))
		return luaL_error(L, "bad argument #2 (channel limit must be between 1 and %d)", (int) ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT);
	// Applies to connections made later, but checkPacket reads the same field, so sending is
	// limited at once: a limit of 2 allows channels 0 and 1.
	enet_host_channel_limit(host, (size_t) limit);
	return 0;
}

int w_Host_bandwidth_limit(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	enet_host_bandwidth_limit(host, checkUInt32(L, 2, "incoming bandwidth"), checkUInt32(L, 3, "outgoing bandwidth"));
	return 0;
}

// For a host bound to port "*", this tells a script which port the system chose.
int w_Host_get_socket_address(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	ENetAddress address;
	if (enet_socket_get_address(host->socket, &address) != 0)
		return luaL_error(L, "cannot read the host's socket address");
	pushAddress(L, address);
	return 1;
}

int w_Host_destroy(lua_State *L)
{
	// Does not use checkHost, because a destroyed host must pass: this also runs as __gc, often
	// after an explicit destroy, and the null test makes the second run do nothing.
	HostBox *box = (HostBox *) luaL_checkudata(L, 1, HOST_MT);
	if (box->host != nullptr)
	{
		enet_host_destroy(box->host);
		// From here on the methods of the host and its peers raise errors instead of reading freed
		// memory.
		box->host = nullptr;
	}
	return 0;
}

int w_Host_peer_count(lua_State *L)
{
	// The number of slots, not of connected peers.
	lua_pushnumber(L, (lua_Number) checkHost(L, 1)->peerCount);
	return 1;
}

int w_Host_get_peer(lua_State *L)
{
	ENetHost *host = checkHost(L, 1);
	double index = luaL_checknumber(L, 2);
	// Lua counts from 1, so index 1 is peers[0]. A fraction is cut: 2.9 gives peers[1]. The slot
	// need not be connected.
	if (!(index >= 1 && index <= (double) host->peerCount))
		return luaL_error(L, "invalid peer index %f (the host has peers 1 to %d)", index, (int) host->peerCount);
	pushPeer(L, 1, &host->peers[(size_t) index - 1]);
	return 1;
}

int w_Host_total_sent_data(lua_State *L)
{
	// A 32-bit count that nothing here resets, so it wraps to 0 after 4294967295 bytes.
	lua_pushnumber(L, checkHost(L, 1)->totalSentData);
	return 1;
}

int w_Host_total_received_data(lua_State *L)
{
	lua_pushnumber(L, checkHost(L, 1)->totalReceivedData);
	return 1;
}

int w_Host_service_time(lua_State *L)
{
	// ENet's clock in milliseconds as of its latest service or flush, not the present time.
	lua_pushnumber(L, checkHost(L, 1)->serviceTime);
	return 1;
}

int w_Host__tostring(lua_State *L)
{
	// Reads the box directly so that printing a destroyed host gives text rather than an error.
	HostBox *box = (HostBox *) luaL_checkudata(L, 1, HOST_MT);
	if (box->host == nullptr)
	{
		lua_pushliteral(L, "enet host (destroyed)");
		return 1;
	}
	ENetAddress address;
	if (enet_socket_get_address(box->host->socket, &address) == 0)
	{
		lua_pushliteral(L, "enet host ");
		pushAddress(L, address);
		lua_concat(L, 2);
	}
	else
		lua_pushliteral(L, "enet host");
	return 1;
}

// Peer ----------------------------------------------------------------------

int w_Peer_send(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	int channel = optChannel(L, 3);
	enet_uint32 flags = checkFlag(L, 4);
	// Any other state is refused, including a peer that is still connecting or waiting to
	// disconnect.
	if (peer->state != ENET_PEER_STATE_CONNECTED)
		return luaL_error(L, "cannot send: the peer is not connected");
	// The connection settles its own channel count, which can be lower than the host's limit that
	// checkPacket tests.
	if ((size_t) channel >= peer->channelCount)
		return luaL_error(L, "invalid channel %d (the connection has channels 0 to %d)", channel, (int) peer->channelCount - 1);
	ENetPacket *packet = checkPacket(L, peer->host, 2, channel, flags);
	// On success the packet is ENet's and goes out with the next service or flush. On failure it
	// is still ours and must be freed before the error leaves this function.
	if (enet_peer_send(peer, (enet_uint8) channel, packet) != 0)
	{
		enet_packet_destroy(packet);
		return luaL_error(L, "cannot send the packet");
	}
	return 0;
}

// The three ways to end a connection, each with optional data for the
// other side's "disconnect" event.
int disconnectWith(lua_State *L, void (*how)(ENetPeer *, enet_uint32))
{
	// Both arguments are checked before the ENet function runs, so a bad number leaves the
	// connection as it was.
	ENetPeer *peer = checkPeer(L, 1);
	how(peer, optUInt32(L, 2, 0, "disconnect data"));
	return 0;
}

int w_Peer_disconnect(lua_State *L)
{
	// Starts a handshake, so the host must still be serviced until the "disconnect" event arrives.
	return disconnectWith(L, enet_peer_disconnect);
}

int w_Peer_disconnect_now(lua_State *L)
{
	// Drops the connection at once and makes no event on this side.
	return disconnectWith(L, enet_peer_disconnect_now);
}

int w_Peer_disconnect_later(lua_State *L)
{
	// Lets the packets already queued go out first.
	return disconnectWith(L, enet_peer_disconnect_later);
}

int w_Peer_reset(lua_State *L)
{
	// Does not tell the other side, which notices only when its connection times out.
	enet_peer_reset(checkPeer(L, 1));
	return 0;
}

int w_Peer_ping(lua_State *L)
{
	enet_peer_ping(checkPeer(L, 1));
	return 0;
}

int w_Peer_receive(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	enet_uint8 channel = 0;
	// Takes a packet straight from this peer's queue, past the host's events, so a message read
	// here does not also come as a "receive" event.
	ENetPacket *packet = enet_peer_receive(peer, &channel);
	if (packet == nullptr)
	{
		lua_pushnil(L);
		return 1;
	}
	lua_pushlstring(L, (const char *) packet->data, packet->dataLength);
	lua_pushnumber(L, channel);
	enet_packet_destroy(packet);
	return 2;
}

int w_Peer_round_trip_time(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	// With an argument it first overwrites ENet's own estimate, which later measurements go on
	// adjusting.
	if (!lua_isnoneornil(L, 2))
		peer->roundTripTime = checkUInt32(L, 2, "round trip time");
	lua_pushnumber(L, peer->roundTripTime);
	return 1;
}

int w_Peer_last_round_trip_time(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	if (!lua_isnoneornil(L, 2))
		peer->lastRoundTripTime = checkUInt32(L, 2, "round trip time");
	lua_pushnumber(L, peer->lastRoundTripTime);
	return 1;
}

int w_Peer_state(lua_State *L)
{
	// Indexed by the ENetPeerState value, so the order must match that enum: 5 is "connected". The
	// unsigned cast below sends any value outside the table to "unknown".
	static const char *const names[] = {
		"disconnected", "connecting", "acknowledging_connect", "connection_pending", "connection_succeeded",
		"connected", "disconnect_later", "disconnecting", "acknowledging_disconnect", "zombie",
	};
	ENetPeer *peer = checkPeer(L, 1);
	unsigned s = (unsigned) peer->state;
	lua_pushstring(L, s < sizeof(names) / sizeof(names[0]) ? names[s] : "unknown");
	return 1;
}

int w_Peer_connect_id(lua_State *L)
{
	lua_pushnumber(L, checkPeer(L, 1)->connectID);
	return 1;
}

int w_Peer_index(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	// The distance from the start of the array plus 1, so get_peer with this number returns the
	// same slot.
	lua_pushnumber(L, (lua_Number) (peer - peer->host->peers) + 1);
	return 1;
}

// timeout([limit, minimum, maximum]) sets what is given (0 keeps the
// library's default) and returns the three values.
int w_Peer_timeout(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	// Arguments left out are filled with the current values: timeout(nil, 3000) changes the
	// minimum alone.
	if (!lua_isnoneornil(L, 2) || !lua_isnoneornil(L, 3) || !lua_isnoneornil(L, 4))
		enet_peer_timeout(peer, optUInt32(L, 2, peer->timeoutLimit, "timeout limit"), optUInt32(L, 3, peer->timeoutMinimum, "timeout minimum"),
		                  optUInt32(L, 4, peer->timeoutMaximum, "timeout maximum"));
	// Read back after the call, so a 0 shows as the default that replaced it.
	lua_pushnumber(L, peer->timeoutLimit);
	lua_pushnumber(L, peer->timeoutMinimum);
	lua_pushnumber(L, peer->timeoutMaximum);
	return 3;
}

int w_Peer_throttle_configure(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	enet_peer_throttle_configure(peer, checkUInt32(L, 2, "interval"), checkUInt32(L, 3, "acceleration"), checkUInt32(L, 4, "deceleration"));
	return 0;
}

int w_Peer_ping_interval(lua_State *L)
{
	ENetPeer *peer = checkPeer(L, 1);
	// An interval of 0 selects the library's default, which the line below then returns.
	if (!lua_isnoneornil(L, 2))
		enet_peer_ping_interval(peer, checkUInt32(L, 2, "ping interval"));
	lua_pushnumber(L, peer->pingInterval);
	return 1;
}

int w_Peer__tostring(lua_State *L)
{
	PeerBox *box = (PeerBox *) luaL_checkudata(L, 1, PEER_MT);
	// The peer's address lies in memory that goes with the host, so the host is tested first.
	if (box->owner->host == nullptr)
		lua_pushliteral(L, "enet peer (host destroyed)");
	else
		pushAddress(L, box->peer->address);
	return 1;
}

const luaL_Reg functions[] = {
	{ "host_create", w_host_create },
	{ "linked_version", w_linked_version },
	{ nullptr, nullptr }
};

// service and check_events are not listed, because they need the event upvalues; luaopen_enet adds
// them to the same method table.
const luaL_Reg w_Host_functions[] = {
	{ "connect", w_Host_connect },
	{ "flush", w_Host_flush },
	{ "broadcast", w_Host_broadcast },
	{ "channel_limit", w_Host_channel_limit },
	{ "bandwidth_limit", w_Host_bandwidth_limit },
	{ "get_socket_address", w_Host_get_socket_address },
	{ "destroy", w_Host_destroy },
	{ "peer_count", w_Host_peer_count },
	{ "get_peer", w_Host_get_peer },
	{ "total_sent_data", w_Host_total_sent_data },
	{ "total_received_data", w_Host_total_received_data },
	{ "service_time", w_Host_service_time },
	{ nullptr, nullptr }
};

// No destroy here: slots belong to the host and are used again for later connections.
const luaL_Reg w_Peer_functions[] = {
	{ "send", w_Peer_send },
	{ "disconnect", w_Peer_disconnect },
	{ "disconnect_now", w_Peer_disconnect_now },
	{ "disconnect_later", w_Peer_disconnect_later },
	{ "reset", w_Peer_reset },
	{ "ping", w_Peer_ping },
	{ "receive", w_Peer_receive },
	{ "round_trip_time", w_Peer_round_trip_time },
	{ "last_round_trip_time", w_Peer_last_round_trip_time },
	{ "state", w_Peer_state },
	{ "connect_id", w_Peer_connect_id },
	{ "index", w_Peer_index },
	{ "timeout", w_Peer_timeout },
	{ "throttle_configure", w_Peer_throttle_configure },
	{ "ping_interval", w_Peer_ping_interval },
	{ nullptr, nullptr }
};

// The FFI versions ----------------------------------------------------------
//
// With the JIT compiler on, service, check_events and send are Lua functions
// (enet.lua) that call native functions through FFI function pointers, so a
// game's network loop compiles instead of stopping at a C function for every
// packet. Whatever the C methods would raise an error for is left to them:
// the Lua side then calls the C method, which raises it with its usual
// message.
//
// service and check_events call the library itself, with the event in a
// struct the Lua side declares as ENetEvent, and read it through its own
// declarations of the start of ENetPacket and ENetPeer and of a host
// userdata. These are those declarations, held to the library's below.
struct FFIEvent
{
	int type;
	void *peer;
	uint8_t channelID;
	uint32_t data;
	void *packet;
};

struct FFIPacketStart
{
	size_t referenceCount;
	uint32_t flags;
	const char *data;
	size_t dataLength;
};

struct FFIPeerStart
{
	void *dispatchNext;
	void *dispatchPrevious;
	void *host;
	uint16_t outgoingPeerID;
	uint16_t incomingPeerID; // the peer's index in its host, set when the host is made
};

#define VOZE_SAME_FIELD(mirror, real, field) (offsetof(mirror, field) == offsetof(real, field) && sizeof(mirror::field) == sizeof(real::field))
static_assert(sizeof(FFIEvent) == sizeof(ENetEvent) && sizeof(ENetEventType) == sizeof(int) && VOZE_SAME_FIELD(FFIEvent, ENetEvent, peer)
	&& VOZE_SAME_FIELD(FFIEvent, ENetEvent, channelID) && VOZE_SAME_FIELD(FFIEvent, ENetEvent, data) && VOZE_SAME_FIELD(FFIEvent, ENetEvent, packet), "ENetEvent as enet.lua declares it");
static_assert(VOZE_SAME_FIELD(FFIPacketStart, ENetPacket, data) && VOZE_SAME_FIELD(FFIPacketStart, ENetPacket, dataLength), "ENetPacket as enet.lua declares it");
static_assert(VOZE_SAME_FIELD(FFIPeerStart, ENetPeer, incomingPeerID), "ENetPeer as enet.lua declares it");
static_assert(offsetof(HostBox, host) == 0, "a host userdata as enet.lua declares it");
#undef VOZE_SAME_FIELD
static_assert(ENET_EVENT_TYPE_CONNECT == 1 && ENET_EVENT_TYPE_DISCONNECT == 2 && ENET_EVENT_TYPE_RECEIVE == 3, "event type numbers of enet.lua");
static_assert(ENET_PACKET_FLAG_RELIABLE == 1 && ENET_PACKET_FLAG_UNSEQUENCED == 2, "packet flag numbers of enet.lua");

// 0 when sent; nonzero when w_Peer_send would raise (nothing is queued
// then). The library refuses a peer that is not connected and a channel the
// connection does not have itself; a destroyed host, a channel out of range
// and a packet over the limit are refused before anything is copied.
int ffiSend(void *peerBox, const char *data, size_t size, double channel, enet_uint32 flags)
{
	PeerBox *box = (PeerBox *) peerBox;
	ENetHost *host = box->owner->host;
	if (host == nullptr || !(channel >= 0.0 && channel < 256.0) || size > host->maximumPacketSize)
		return 1;
	ENetPacket *packet = enet_packet_create(data, size, flags);
	if (packet == nullptr)
		return 1;
	if (enet_peer_send(box->peer, (enet_uint8) channel, packet) != 0)
	{
		enet_packet_destroy(packet);
		return 1;
	}
	return 0;
}

struct FFIFunctions
{
	int (*service)(ENetHost *host, ENetEvent *event, enet_uint32 timeout);
	int (*checkEvents)(ENetHost *host, ENetEvent *event);
	void (*destroyPacket)(ENetPacket *packet);
	int (*send)(void *peerBox, const char *data, size_t size, double channel, enet_uint32 flags);
};

const FFIFunctions ffiFunctions = { enet_host_service, enet_host_check_events, enet_packet_destroy, ffiSend };

// The host's table of peer objects by slot, for the Lua side.
int w_peers_of(lua_State *L)
{
	luaL_checkudata(L, 1, HOST_MT);
	lua_getfenv(L, 1);
	return 1;
}

// Whether the value is a full userdata: the Lua side cannot tell a light
// one (which the debug library may give any metatable) from it.
int w_is_full_userdata(lua_State *L)
{
	lua_pushboolean(L, lua_type(L, 1) == LUA_TUSERDATA);
	return 1;
}

void registerMetatable(lua_State *L, const char *name, const luaL_Reg *methods, lua_CFunction tostring, lua_CFunction gc)
{
	luaL_newmetatable(L, name);
	lua_newtable(L);
	luax_setfuncs(L, methods);
	// Methods live in a table of their own, so scripts cannot reach __gc or __tostring as methods
	// of the object.
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, tostring);
	lua_setfield(L, -2, "__tostring");
	// Peers pass null, since their memory is the host's to free.
	if (gc != nullptr)
	{
		lua_pushcfunction(L, gc);
		lua_setfield(L, -2, "__gc");
	}
	lua_pop(L, 1);
}

} // anonymous namespace

extern "C" int luaopen_enet(lua_State *L)
{
	static std::once_flag once;
	static int initialized = -1;
	std::call_once(once, [] { initialized = enet_initialize(); });
	if (initialized != 0)
		return luaL_error(L, "cannot initialize enet");

	// A garbage-collected host is destroyed like an explicit destroy().
	registerMetatable(L, HOST_MT, w_Host_functions, w_Host__tostring, w_Host_destroy);
	registerMetatable(L, PEER_MT, w_Peer_functions, w_Peer__tostring, nullptr);

	// The methods that make events, with their upvalues.
	luaL_getmetatable(L, HOST_MT);
	lua_getfield(L, -1, "__index");
	const luaL_Reg eventMethods[] = { { "service", w_Host_service }, { "check_events", w_Host_check_events } };
	for (const luaL_Reg &m : eventMethods)
	{
		lua_pushvalue(L, -2);
		for (const char *s : eventStrings)
			lua_pushstring(L, s);
		lua_pushcclosure(L, m.func, UV_COUNT);
		lua_setfield(L, -2, m.name);
	}
	lua_pop(L, 2);

	// With the JIT compiler on, the chunk replaces the per-packet methods
	// with FFI versions; if it fails the C methods stay.
	luaL_getmetatable(L, HOST_MT);
	lua_getfield(L, -1, "__index");
	lua_replace(L, -2);
	luaL_getmetatable(L, PEER_MT);
	lua_getfield(L, -1, "__index");
	lua_replace(L, -2);
	luaL_getmetatable(L, HOST_MT);
	luaL_getmetatable(L, PEER_MT);
	lua_pushlightuserdata(L, (void *) &ffiFunctions);
	lua_pushcfunction(L, w_peers_of);
	lua_pushcfunction(L, w_is_full_userdata);
	lua_pushnumber(L, LONGEST_TIMEOUT);
	luax_pushjitffi(L);
	runEmbeddedChunk(L, voze_enet_lua, voze_enet_lua_size, "enet.lua", 9);

	lua_newtable(L);
	luax_setfuncs(L, functions);
	return 1;
}

} // voze
