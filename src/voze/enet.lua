-- The per-packet methods of enet hosts and peers (service, check_events,
-- send) through the FFI when the compiler is on: a network loop calling C
-- functions through the classic API stops its trace at every packet, while
-- these compile with it. They behave as the C methods do; whenever the C
-- method would raise an error (a wrong argument, a destroyed host, a peer
-- that is not connected, data over the limit) the work is handed to it so
-- the message is the same.
--
-- Run once per Lua state with the host and peer method tables, the two
-- metatables, a pointer to the native functions, a function that gives a
-- host's table of peer objects by slot (shared with the C methods, so a peer
-- is one object whichever made it), one that tells a full userdata, and the
-- ffi module when the compiler is on.

local hostMethods, peerMethods, hostMT, peerMT, ffifuncspointer, peersOf, isFullUserdata, ffi = ...

if not ffi then
	return
end

-- Names are private to this chunk, so another engine chunk cannot clash
-- with them.
pcall(ffi.cdef, [[
typedef struct voze_enet_Event {
	int32_t pending;
	int32_t type;
	int32_t slot;
	uint32_t data;
	int32_t channel;
	const char *bytes;
	size_t size;
	void *packet;
} voze_enet_Event;

typedef struct voze_enet_FFI {
	int (*service)(void *host, voze_enet_Event *event, double timeout);
	int (*checkEvents)(void *host, voze_enet_Event *event);
	void (*dropPacket)(voze_enet_Event *event);
	int (*send)(void *peer, const char *data, size_t size, double channel, uint32_t flags);
} voze_enet_FFI;
]])

local ffifuncs = ffi.cast("voze_enet_FFI *", ffifuncspointer)
local cservice, ccheckEvents, cdropPacket, csend = ffifuncs.service, ffifuncs.checkEvents, ffifuncs.dropPacket, ffifuncs.send
local ffistring = ffi.string
local type, getmetatable, error, setmetatable = type, getmetatable, error, setmetatable

-- The C methods. They are called in tail position with the arguments as
-- given, so an error they raise names the method and the argument (and
-- tells a missing one from a nil) as it would have without this chunk.
local service, check_events, send, get_peer = hostMethods.service, hostMethods.check_events, peerMethods.send, hostMethods.get_peer

-- The event the native calls fill in. A call made while one is pending
-- (by a finalizer, between the call and the Lua side taking it out) is
-- refused and left to the C method. A received packet stays in it until the
-- next call, which frees it first, or the collector when the state closes.
local event = ffi.gc(ffi.new("voze_enet_Event"), cdropPacket)

-- The peer objects by slot of each host seen, weak so hosts can go.
local hostPeers = setmetatable({}, { __mode = "k" })

-- The host last asked for and its peer table. A game's loop services one
-- host over and over, and comparing with it costs a fraction of a hash
-- lookup; weak, so the host can still go.
local lastHost = setmetatable({ false, false }, { __mode = "v" })

-- The host's peer table, or nil when host is not a host.
local function peersOfHost(host)
	local peers = lastHost[2]
	if lastHost[1] == host and peers then
		return peers
	end
	peers = hostPeers[host]
	if peers == nil and type(host) == "userdata" and getmetatable(host) == hostMT and isFullUserdata(host) then
		peers = peersOf(host)
		hostPeers[host] = peers
	end
	if peers ~= nil then
		lastHost[1], lastHost[2] = host, peers
	end
	return peers
end

-- The peers seen, weak so they can go, and the one last seen.
local knownPeers = setmetatable({}, { __mode = "k" })
local lastPeer = setmetatable({ false }, { __mode = "v" })

local function isPeer(peer)
	if lastPeer[1] == peer then
		return true
	end
	if knownPeers[peer] or (type(peer) == "userdata" and getmetatable(peer) == peerMT and isFullUserdata(peer)) then
		knownPeers[peer] = true
		lastPeer[1] = peer
		return true
	end
	return false
end

-- The event just filled in as a table: taken out of the struct, and the
-- struct free for the next call before anything that may raise an error.
local function toEvent(host, peers)
	local kind, slot = event.type, event.slot
	if kind == 3 then
		local data, channel = ffistring(event.bytes, event.size), event.channel
		-- The packet is freed by the next call or the collector.
		event.pending = 0
		return { peer = peers[slot] or get_peer(host, slot), type = "receive", data = data, channel = channel }
	end
	local number = event.data
	event.pending = 0
	local peer = peers[slot] or get_peer(host, slot)
	if kind == 1 then
		return { peer = peer, type = "connect", data = number }
	end
	return { peer = peer, type = "disconnect", data = number }
end

function hostMethods.service(...)
	local host, timeout = ...
	local peers = peersOfHost(host)
	if peers == nil or (timeout ~= nil and type(timeout) ~= "number") then
		return service(...)
	end
	local status = cservice(host, event, timeout or 0)
	if status > 0 then
		return toEvent(host, peers)
	elseif status == 0 then
		return nil
	elseif status == -1 then
		error("error servicing the host", 2)
	end
	-- Destroyed (the C method raises the error), or the struct is in use.
	return service(...)
end

function hostMethods.check_events(...)
	local host = ...
	local peers = peersOfHost(host)
	if peers == nil then
		return check_events(...)
	end
	local status = ccheckEvents(host, event)
	if status > 0 then
		return toEvent(host, peers)
	elseif status == 0 then
		return nil
	elseif status == -1 then
		error("error checking the host's events", 2)
	end
	return check_events(...)
end

function peerMethods.send(...)
	local peer, data, channel, flag = ...
	local flags
	if flag == nil or flag == "reliable" then
		flags = 1
	elseif flag == "unsequenced" then
		flags = 2
	elseif flag == "unreliable" then
		flags = 0
	else
		return send(...)
	end
	if not isPeer(peer) or type(data) ~= "string"
		or (channel ~= nil and type(channel) ~= "number")
		or csend(peer, data, #data, channel or 0, flags) ~= 0 then
		return send(...)
	end
end
