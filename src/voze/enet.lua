-- The per-packet methods of enet hosts and peers (service, check_events,
-- send) through the FFI when the compiler is on: a network loop calling C
-- functions through the classic API stops its trace at every packet, while
-- these compile with it. They behave as the C methods do; whenever the C
-- method would raise an error (a wrong argument, a destroyed host, a peer
-- that is not connected, data over the limit) the work is handed to it so
-- the message is the same.
--
-- Run once per Lua state with the host and peer method tables, the two
-- metatables, a pointer to the native functions (the library's own for
-- events, which fill in a struct declared here), a function that gives a
-- host's table of peer objects by slot (shared with the C methods, so a peer
-- is one object whichever made it), one that tells a full userdata, the
-- longest service timeout the library can wait, and the ffi module when the
-- compiler is on.

local hostMethods, peerMethods, hostMT, peerMT, ffifuncspointer, peersOf, isFullUserdata, longestTimeout, ffi = ...

if not ffi then
	return
end

-- Names are private to this chunk, so another engine chunk cannot clash
-- with them.
pcall(ffi.cdef, [[
typedef struct voze_enet_Packet {
	size_t referenceCount;
	uint32_t flags;
	const char *data;
	size_t dataLength;
} voze_enet_Packet; /* the start of ENetPacket */

typedef struct voze_enet_Peer {
	void *dispatchNext;
	void *dispatchPrevious;
	void *host;
	uint16_t outgoingPeerID;
	uint16_t incomingPeerID;
} voze_enet_Peer; /* the start of ENetPeer */

typedef struct voze_enet_Event {
	int type;
	voze_enet_Peer *peer;
	uint8_t channelID;
	uint32_t data;
	voze_enet_Packet *packet;
} voze_enet_Event; /* ENetEvent */

typedef struct voze_enet_Host {
	void *host;
} voze_enet_Host; /* a host userdata: the library's host, NULL once destroyed */

typedef struct voze_enet_Taken {
	voze_enet_Event event;
	int32_t pending;
	voze_enet_Packet *held;
} voze_enet_Taken;

typedef struct voze_enet_FFI {
	int (*service)(void *host, voze_enet_Event *event, uint32_t timeout);
	int (*checkEvents)(void *host, voze_enet_Event *event);
	void (*destroyPacket)(voze_enet_Packet *packet);
	int (*send)(void *peer, const char *data, size_t size, double channel, uint32_t flags);
} voze_enet_FFI;
]])

local ffifuncs = ffi.cast("voze_enet_FFI *", ffifuncspointer)
local cservice, ccheckEvents, cdestroyPacket, csend = ffifuncs.service, ffifuncs.checkEvents, ffifuncs.destroyPacket, ffifuncs.send
local ffistring, ffinew, fficast, ffigc = ffi.string, ffi.new, ffi.cast, ffi.gc
local type, getmetatable, error, setmetatable = type, getmetatable, error, setmetatable
local hostBox = ffi.typeof("voze_enet_Host *")

-- The C methods. They are called in tail position with the arguments as
-- given, so an error they raise names the method and the argument (and
-- tells a missing one from a nil) as it would have without this chunk.
local service, check_events, send, get_peer = hostMethods.service, hostMethods.check_events, peerMethods.send, hostMethods.get_peer

-- The event the library fills in. A call made while one is pending (by a
-- finalizer, between the call and the Lua side taking it out) is left to
-- the C method. A received packet is held until the next call, which frees
-- it first, or the collector when the state closes.
local taken = ffigc(ffinew("voze_enet_Taken"), function(t)
	if t.held ~= nil then
		cdestroyPacket(t.held)
		t.held = nil
	end
end)
local event = taken.event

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
	local kind, slot = event.type, event.peer.incomingPeerID + 1
	if kind == 3 then
		local packet = event.packet
		taken.held = packet
		local data, channel = ffistring(packet.data, packet.dataLength), event.channelID
		taken.pending = 0
		return { peer = peers[slot] or get_peer(host, slot), type = "receive", data = data, channel = channel }
	end
	local number = event.data
	taken.pending = 0
	local peer = peers[slot] or get_peer(host, slot)
	if kind == 1 then
		return { peer = peer, type = "connect", data = number }
	end
	return { peer = peer, type = "disconnect", data = number }
end

-- Claims the struct for a call on host: the library's host, with the packet
-- of the last event freed, or nil when the C method should make the call (a
-- destroyed host, or the struct in use). The claim comes first: reading a
-- pointer may allocate, and a finalizer that a collection step then runs
-- may service a host too.
local function claim(host)
	if taken.pending ~= 0 then
		return nil
	end
	taken.pending = 1
	local h = fficast(hostBox, host).host
	if h == nil then
		taken.pending = 0
		return nil
	end
	local held = taken.held
	if held ~= nil then
		taken.held = nil
		cdestroyPacket(held)
	end
	return h
end

-- What a call that claimed the struct returns for the library's status: the
-- event as a table, or nil for none. A failure of the library raises
-- failure at the caller of the method (not a tail call, so the level holds).
local function result(host, peers, status, failure)
	if status > 0 and event.type ~= 0 then
		return toEvent(host, peers)
	end
	taken.pending = 0
	if status < 0 then
		error(failure, 3)
	end
	return nil
end

function hostMethods.service(...)
	local host, timeout = ...
	local peers = peersOfHost(host)
	if peers == nil or (timeout ~= nil and type(timeout) ~= "number") then
		return service(...)
	end
	-- Milliseconds as the C method takes them: negative and NaN wait not at
	-- all, huge ones as long as the library can.
	local ms = timeout or 0
	if not (ms >= 0) then
		ms = 0
	elseif ms > longestTimeout then
		ms = longestTimeout
	end
	local h = claim(host)
	if h == nil then
		-- Destroyed (the C method raises the error), or the struct in use.
		return service(...)
	end
	local e = result(host, peers, cservice(h, event, ms), "error servicing the host")
	return e
end

function hostMethods.check_events(...)
	local host = ...
	local peers = peersOfHost(host)
	if peers == nil then
		return check_events(...)
	end
	local h = claim(host)
	if h == nil then
		return check_events(...)
	end
	local e = result(host, peers, ccheckEvents(h, event), "error checking the host's events")
	return e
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
