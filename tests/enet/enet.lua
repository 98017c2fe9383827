-- The enet library with two or three hosts in one Lua state, on the
-- loopback address only. Run twice: as is, and with "nojit" so the C
-- methods are used instead of the FFI versions of service, check_events
-- and send; both must give the same results and the same errors.
local t = require("vtest")
local mode = arg[1]
if mode == "nojit" then
  jit.off()
end
local enet = require("enet")

-- Services every host until done() is true or about 5 seconds pass;
-- returns every event seen, by host.
local function pump(hosts, done)
  local events = {}
  for _, h in ipairs(hosts) do events[h] = {} end
  for _ = 1, 500 do
    for _, h in ipairs(hosts) do
      local e = h:service(10)
      while e do
        table.insert(events[h], e)
        e = h:service(0)
      end
    end
    if done(events) then return events end
  end
  return events
end

local function ofType(list, kind)
  local out = {}
  for _, e in ipairs(list) do
    if e.type == kind then out[#out + 1] = e end
  end
  return out
end

-- A server on a port the system picks, and a connected client.
local function connectedPair(channels, data)
  local server = assert(enet.host_create("127.0.0.1:*", 8, channels or 3))
  local port = server:get_socket_address():match(":(%d+)$")
  local client = assert(enet.host_create(nil, 1, channels or 3))
  local peer = client:connect("127.0.0.1:" .. port, channels or 3, data)
  local ev = pump({ server, client }, function(ev)
    return #ofType(ev[server], "connect") > 0 and #ofType(ev[client], "connect") > 0
  end)
  return server, client, peer, ofType(ev[server], "connect")[1], ofType(ev[client], "connect")[1], port
end

t.case("linked version", function()
  t.eq(enet.linked_version(), "1.3.17")
end)

t.case("the FFI versions are on exactly when the JIT is", function()
  local host = enet.host_create(nil, 1)
  local peer = host:connect("127.0.0.1:9")
  for _, f in ipairs({ host.service, host.check_events, peer.send }) do
    t.eq(debug.getinfo(f, "S").what == "Lua", mode ~= "nojit")
  end
  host:destroy()
end)

t.case("connect events on both sides carry the connect data", function()
  local server, client, peer, sconn, cconn = connectedPair(3, 4242)
  t.ok(sconn, "server saw the connection")
  t.ok(cconn, "client saw the connection")
  t.eq(sconn.data, 4242)
  t.eq(cconn.peer, peer)
  t.eq(peer:state(), "connected")
  t.eq(sconn.peer:state(), "connected")
  t.eq(peer:connect_id(), sconn.peer:connect_id())
  t.eq(server:get_peer(sconn.peer:index()), sconn.peer)
  t.eq(client:peer_count(), 1)
  t.eq(server:peer_count(), 8)
  t.ok(tostring(sconn.peer):match("^127%.0%.0%.1:%d+$"), tostring(sconn.peer))
  server:destroy()
  client:destroy()
end)

t.case("peers are one object each and key tables", function()
  local server, client, peer, sconn = connectedPair()
  local names = { [sconn.peer] = "first" }
  peer:send("x")
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "receive") > 0 end)
  local got = ofType(ev[server], "receive")[1]
  t.ok(rawequal(got.peer, sconn.peer), "the same userdata")
  t.eq(names[got.peer], "first")
  server:destroy()
  client:destroy()
end)

t.each("packets of each kind on each channel", {
  { flag = "reliable", channel = 0 },
  { flag = "unreliable", channel = 1 },
  { flag = "unsequenced", channel = 2 },
  { flag = nil, channel = nil }, -- reliable on channel 0 by default
}, function(row)
  local server, client, peer, sconn = connectedPair()
  local payload = "payload " .. tostring(row.flag) .. "\0with a zero byte"
  peer:send(payload, row.channel, row.flag)
  sconn.peer:send("reply", row.channel, row.flag)
  local ev = pump({ server, client }, function(ev)
    return #ofType(ev[server], "receive") > 0 and #ofType(ev[client], "receive") > 0
  end)
  local s, c = ofType(ev[server], "receive")[1], ofType(ev[client], "receive")[1]
  t.eq(s and s.data, payload)
  t.eq(s and s.channel, row.channel or 0)
  t.eq(s and s.peer, sconn.peer)
  t.eq(c and c.data, "reply")
  t.eq(c and c.peer, peer)
  server:destroy()
  client:destroy()
end)

t.case("reliable packets arrive in order, and large ones whole", function()
  local server, client, peer = connectedPair()
  local big = string.rep("0123456789abcdef", 40000) -- fragmented on the wire
  for i = 1, 50 do peer:send("n" .. i, 0) end
  peer:send(big, 1)
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "receive") >= 51 end)
  local got = ofType(ev[server], "receive")
  t.eq(#got, 51)
  local n = 0
  for _, e in ipairs(got) do
    if e.channel == 0 then
      n = n + 1
      t.eq(e.data, "n" .. n)
    else
      t.eq(e.data, big)
    end
  end
  t.ok(client:total_sent_data() >= #big, "sent " .. client:total_sent_data())
  t.ok(server:total_received_data() >= #big, "received " .. server:total_received_data())
  t.ok(server:service_time() > 0)
  server:destroy()
  client:destroy()
end)

t.case("broadcast reaches every connected peer", function()
  local server = assert(enet.host_create("127.0.0.1:*", 4, 2))
  local addr = server:get_socket_address()
  local a, b = enet.host_create(nil, 1, 2), enet.host_create(nil, 1, 2)
  a:connect(addr, 2)
  b:connect(addr, 2)
  pump({ server, a, b }, function(ev) return #ofType(ev[server], "connect") == 2 end)
  server:broadcast("to all", 1, "unsequenced")
  local ev = pump({ server, a, b }, function(ev)
    return #ofType(ev[a], "receive") > 0 and #ofType(ev[b], "receive") > 0
  end)
  for _, h in ipairs({ a, b }) do
    local e = ofType(ev[h], "receive")[1]
    t.eq(e and e.data, "to all")
    t.eq(e and e.channel, 1)
  end
  server:destroy()
  a:destroy()
  b:destroy()
end)

t.each("disconnects reach the other side with their data", {
  { name = "disconnect", fn = function(p) p:disconnect(7) end },
  { name = "disconnect_later", fn = function(p) p:disconnect_later(7) end },
  { name = "disconnect_now", fn = function(p) p:disconnect_now(7) end },
}, function(row)
  local server, client, peer, sconn = connectedPair()
  row.fn(peer)
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "disconnect") > 0 end)
  local d = ofType(ev[server], "disconnect")[1]
  t.eq(d and d.data, 7)
  t.eq(d and d.peer, sconn.peer)
  t.eq(sconn.peer:state(), "disconnected")
  -- The mend: sending on a peer that is gone is an error, not a crash.
  t.raises(function() sconn.peer:send("late") end, "not connected")
  t.raises(function() peer:send("late") end, "not connected")
  server:destroy()
  client:destroy()
end)

t.case("reset drops the connection without telling the other side", function()
  local server, client, peer = connectedPair()
  peer:reset()
  t.eq(peer:state(), "disconnected")
  t.raises(function() peer:send("x") end, "not connected")
  server:destroy()
  client:destroy()
end)

t.case("peer settings", function()
  local server, client, peer = connectedPair()
  t.same({ peer:timeout(10, 1000, 3000) }, { 10, 1000, 3000 })
  t.same({ peer:timeout() }, { 10, 1000, 3000 })
  t.eq(peer:ping_interval(250), 250)
  t.eq(peer:ping_interval(), 250)
  peer:throttle_configure(1000, 2, 2)
  t.eq(peer:round_trip_time(123), 123)
  t.eq(peer:last_round_trip_time(45), 45)
  peer:ping()
  pump({ server, client }, function() return false end)
  t.ok(peer:round_trip_time() < 123, "round trip time measured on loopback: " .. peer:round_trip_time())
  t.eq(peer:index(), 1)
  t.eq(peer:receive(), nil)
  t.eq(client:check_events(), nil)
  server:channel_limit(2)
  server:bandwidth_limit(0, 0)
  server:flush()
  server:destroy()
  client:destroy()
end)

-- Timeouts as the C method takes them: negative, NaN and fractions of a
-- millisecond do not wait, and a huge one waits only until the packet is
-- there. The packets of one datagram then come out of check_events.
t.case("service timeouts, and check_events taking queued packets", function()
  local server, client, peer = connectedPair()
  for _, timeout in ipairs({ -1, -math.huge, 0 / 0, 0.25 }) do
    t.eq(server:service(timeout), nil, tostring(timeout))
  end
  for i = 1, 3 do peer:send("p" .. i, 0) end
  client:flush()
  local first = server:service(1e12)
  t.eq(first and first.data, "p1")
  local second, third = server:check_events(), server:check_events()
  t.eq(second and second.data, "p2")
  t.eq(third and third.data, "p3")
  t.eq(third and third.peer, first.peer)
  t.eq(server:check_events(), nil)
  server:destroy()
  client:destroy()
end)

-- The library takes a time too far ahead for one in the past, so a timeout
-- past its limit must still wait: here for a client a worker connects a
-- moment later.
t.case("a huge service timeout waits for the next event", function()
  require("voze.filesystem")
  require("voze.thread")
  for _, timeout in ipairs({ math.huge, 4294967295, 1e12 }) do
    local server = assert(enet.host_create("127.0.0.1:*", 2, 1))
    local worker = voze.thread.newThread([[
      local address = ...
      require("voze.timer").sleep(0.2)
      local enet = require("enet")
      local client = assert(enet.host_create(nil, 1, 1))
      local peer = client:connect(address, 1)
      for _ = 1, 100 do
        local e = client:service(20)
        if e and e.type == "connect" then break end
      end
      -- The server sees the connection once this side's acknowledgement is
      -- there, which leaving at once would drop.
      client:flush()
      require("voze.timer").sleep(0.1)
      peer:disconnect_now()
      client:destroy()
    ]])
    worker:start(server:get_socket_address())
    local e = server:service(timeout)
    t.eq(e and e.type, "connect", tostring(timeout))
    worker:wait()
    t.eq(worker:getError(), nil)
    server:destroy()
  end
end)

t.each("argument errors", {
  { name = "address without port", fn = function() enet.host_create("localhost") end, err = "invalid address 'localhost'" },
  { name = "port out of range", fn = function() enet.host_create("*:70000") end, err = "invalid port" },
  { name = "port not a number", fn = function() enet.host_create("*:http") end, err = "invalid port" },
  { name = "no peers", fn = function() enet.host_create(nil, 0) end, err = "peer count" },
  { name = "too many channels", fn = function() enet.host_create(nil, 1, 256) end, err = "channel count" },
  { name = "negative bandwidth", fn = function() enet.host_create(nil, 1, 1, -5) end, err = "incoming bandwidth" },
  { name = "connect without port", fn = function() enet.host_create(nil, 1):connect("127.0.0.1") end, err = "invalid address" },
  { name = "get_peer index", fn = function() enet.host_create(nil, 2):get_peer(3) end, err = "invalid peer index" },
  { name = "get_peer nan", fn = function() enet.host_create(nil, 2):get_peer(0 / 0) end, err = "invalid peer index" },
  { name = "not a host", fn = function() local h = enet.host_create(nil, 1); h.flush({}) end, err = "enet_host expected" },
  { name = "connect data", fn = function() enet.host_create(nil, 1):connect("127.0.0.1:9", 1, -1) end, err = "connect data" },
}, function(row)
  t.raises(row.fn, row.err)
end)

t.case("send errors: flag, channel, size", function()
  local server, client, peer = connectedPair(2)
  t.raises(function() peer:send("x", 0, "sometimes") end, "invalid packet flag 'sometimes'")
  t.raises(function() peer:send("x", 2) end, "invalid channel 2")
  t.raises(function() peer:send("x", -1) end, "channel must be between 0 and 255")
  t.raises(function() peer:send({}) end, "bad argument")
  t.raises(function() peer:send(string.rep("x", 32 * 1024 * 1024 + 1)) end, "over the limit")
  t.raises(function() server:broadcast(string.rep("x", 32 * 1024 * 1024 + 1)) end, "over the limit")
  t.raises(function() server:broadcast("x", 5) end, "invalid channel 5")
  -- Still connected and working after the refusals.
  peer:send("fine")
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "receive") > 0 end)
  t.eq(ofType(ev[server], "receive")[1].data, "fine")
  server:destroy()
  client:destroy()
end)

t.case("each connection's events carry its own peer", function()
  local server = assert(enet.host_create("127.0.0.1:*", 4, 1))
  local addr = server:get_socket_address()
  local clients = { enet.host_create(nil, 1), enet.host_create(nil, 1), enet.host_create(nil, 1) }
  local mine = {}
  for i, c in ipairs(clients) do mine[i] = c:connect(addr, 1, i) end
  local names = {}
  local ev = pump({ server, clients[1], clients[2], clients[3] }, function(ev)
    return #ofType(ev[server], "connect") == 3 and #ofType(ev[clients[3]], "connect") == 1
  end)
  for _, e in ipairs(ofType(ev[server], "connect")) do names[e.peer] = e.data end
  -- Unused peer objects may be collected and made again; the new one must
  -- still be the object the cache gives for its slot.
  ev = nil
  collectgarbage()
  collectgarbage()
  for i, p in ipairs(mine) do p:send("from " .. i) end
  ev = pump({ server, clients[1], clients[2], clients[3] }, function(ev) return #ofType(ev[server], "receive") == 3 end)
  local got = ofType(ev[server], "receive")
  t.eq(#got, 3)
  local seen = {}
  for _, e in ipairs(got) do
    t.eq(server:get_peer(e.peer:index()), e.peer)
    seen[e.data] = true
    t.eq("from " .. tostring(names[e.peer]), e.data)
  end
  t.same(seen, { ["from 1"] = true, ["from 2"] = true, ["from 3"] = true })
  server:destroy()
  for _, c in ipairs(clients) do c:destroy() end
end)

-- The messages are the C methods' own, with the method and argument named
-- as called; the FFI versions hand these cases to them.
t.each("errors of service, check_events and send name the call", {
  { name = "timeout not a number", fn = function(h) h:service("soon") end, err = "bad argument #1 to 'service' (number expected, got string)" },
  { name = "service on a table", fn = function(h) h.service({}) end, err = "bad argument #1 to 'service' (enet_host expected, got table)" },
  { name = "service of nothing", fn = function(h) h.service() end, err = "bad argument #1 to 'service' (enet_host expected, got no value)" },
  { name = "a table with the host metatable", fn = function(h) h.service(setmetatable({}, getmetatable(h))) end, err = "(enet_host expected, got table)" },
  { name = "check_events on a peer", fn = function(h, p) h.check_events(p) end, err = "bad argument #1 to 'check_events' (enet_host expected, got userdata)" },
  { name = "data a table", fn = function(h, p) p:send({}) end, err = "bad argument #1 to 'send' (string expected, got table)" },
  { name = "no data", fn = function(h, p) p:send() end, err = "bad argument #1 to 'send' (string expected, got no value)" },
  { name = "channel a boolean", fn = function(h, p) p:send("x", false) end, err = "bad argument #2 to 'send' (number expected, got boolean)" },
  { name = "channel NaN", fn = function(h, p) p:send("x", 0 / 0) end, err = "channel must be between 0 and 255" },
  { name = "flag a number", fn = function(h, p) p:send("x", 0, 1) end, err = "invalid packet flag '1'" },
  { name = "flag false", fn = function(h, p) p:send("x", 0, false) end, err = "bad argument #3 to 'send' (string expected, got boolean)" },
  { name = "send on a host", fn = function(h, p) p.send(h, "x") end, err = "bad argument #1 to 'send' (enet_peer expected, got userdata)" },
  { name = "a table with the peer metatable", fn = function(h, p) p.send(setmetatable({}, getmetatable(p)), "x") end, err = "(enet_peer expected, got table)" },
}, function(row)
  local server, client, peer = connectedPair(2)
  local err = t.raises(function() row.fn(client, peer) end, row.err)
  -- Raised at the caller, as a C function's error is.
  t.ok(err and err:match("enet%.lua:%d+: "), err)
  server:destroy()
  client:destroy()
end)

t.case("what the C methods convert is converted the same way", function()
  local server, client, peer = connectedPair(2)
  peer:send(12345)           -- a number as data
  peer:send("second", "1")   -- a numeric string as channel
  peer:send("third", 1.75)   -- a fraction of a channel
  t.eq(client:service("0"), nil)
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "receive") == 3 end)
  local got = {}
  for _, e in ipairs(ofType(ev[server], "receive")) do got[e.data] = e.channel end
  t.same(got, { ["12345"] = 0, second = 1, third = 1 })
  server:destroy()
  client:destroy()
end)

-- A received packet's data is copied into the event; the packet itself is
-- freed later (by the next call on any host, or the collector), also after
-- the host that received it is gone.
t.case("received data outlives the packet and its host", function()
  local server, client, peer = connectedPair()
  peer:send("first", 0)
  local ev = pump({ server, client }, function(ev) return #ofType(ev[server], "receive") > 0 end)
  local first = ofType(ev[server], "receive")[1]
  server:destroy()
  client:destroy()
  local server2, client2, peer2 = connectedPair()
  peer2:send("second", 0)
  ev = pump({ server2, client2 }, function(ev) return #ofType(ev[server2], "receive") > 0 end)
  t.eq(first and first.data, "first")
  t.eq(ofType(ev[server2], "receive")[1].data, "second")
  server2:destroy()
  client2:destroy()
end)

-- The events of the finalizer cases: got must hold this host's packets
-- "mine 1", "mine 2"... on channel 0, in order, and others (what the
-- finalizers took from the other host) only its "other ..." packets on
-- channel 1.
local function checkMeanwhile(got, count, others)
  t.eq(#got, count)
  local wrong = 0
  for i, e in ipairs(got) do
    if e.data ~= "mine " .. i or e.channel ~= 0 then wrong = wrong + 1 end
  end
  t.eq(wrong, 0, "events of the host serviced meanwhile")
  for _, e in ipairs(others) do
    if e.type == "receive" and (e.data:sub(1, 6) ~= "other " or e.channel ~= 1) then wrong = wrong + 1 end
  end
  t.eq(wrong, 0, "events of the host serviced by the finalizers")
end

-- Hostile Lua: finalizers that service another host while this one's
-- events are being made (run interpreted too, where the collector runs
-- them at any allocation). Every event keeps its own data and channel.
t.case("finalizers that service a host meanwhile", function()
  local server, client, peer = connectedPair(2)
  local server2, client2, peer2 = connectedPair(2)
  local others = {}
  local function finalizer()
    local e = server2:service(0)
    if e then others[#others + 1] = e end
  end
  -- Finalizers in wait, and garbage grown without the collector's checks so
  -- that the next check (often one while an event is made) runs a step.
  local function finalizers()
    for _ = 1, 30 do
      local p = newproxy(true)
      getmetatable(p).__gc = finalizer
    end
  end
  local function garbage()
    local junk = {}
    for i = 1, 4000 do junk[i] = i end
  end
  for _, interpreted in ipairs({ false, true }) do
    if interpreted then jit.off() end
    for i = 1, 300 do peer2:send("other " .. i, 1) end
    for i = 1, 300 do peer:send("mine " .. i, 0) end
    local got = {}
    for _ = 1, 500 do
      finalizers()
      local e = server:service(1)
      while e do
        garbage()
        if e.type == "receive" then got[#got + 1] = e end
        e = server:service(0)
      end
      client:service(0)
      client2:service(0)
      if #got == 300 then break end
    end
    if interpreted and mode ~= "nojit" then jit.on() end
    checkMeanwhile(got, 300, others)
  end
  collectgarbage()
  server:destroy()
  client:destroy()
  server2:destroy()
  client2:destroy()
end)

-- The harshest form of the above: the collector finishes a cycle at every
-- allocation, and a finalizer that services the other host is always in
-- wait, so one runs inside every allocation an event takes (interpreted,
-- where reading a pointer field allocates too). Every packet is still
-- delivered once and freed once.
t.case("a finalizer that services a host at every allocation", function()
  local server, client, peer = connectedPair(2)
  local server2, client2, peer2 = connectedPair(2)
  for i = 1, 40 do peer2:send("other " .. i, 1) end
  for i = 1, 40 do peer:send("mine " .. i, 0) end
  client:flush()
  client2:flush()
  local others, running = {}, true
  local runs = 0
  local function finalizer()
    if not running then return end
    runs = runs + 1
    local e = server2:service(0)
    if e then others[#others + 1] = e end
    getmetatable(newproxy(true)).__gc = finalizer
  end
  getmetatable(newproxy(true)).__gc = finalizer
  jit.off()
  local pause = collectgarbage("setpause", 0)
  local stepmul = collectgarbage("setstepmul", 1e6)
  collectgarbage() -- the next cycle's threshold follows the pause set
  local got = {}
  for _ = 1, 200 do
    local e = server:service(5)
    while e do
      if e.type == "receive" then got[#got + 1] = e end
      e = server:service(0)
    end
    if #got == 40 then break end
  end
  running = false
  collectgarbage("setpause", pause)
  collectgarbage("setstepmul", stepmul)
  if mode ~= "nojit" then jit.on() end
  collectgarbage()
  checkMeanwhile(got, 40, others)
  t.ok(runs > 40 and #others > 0, "the finalizers ran and serviced the other host")
  server:destroy()
  client:destroy()
  server2:destroy()
  client2:destroy()
end)

-- The debug library can give light userdata (a Data pointer here) the
-- metatable of hosts or peers; it must not be taken for one.
t.case("a light userdata with a host's or peer's metatable is refused", function()
  require("voze.filesystem")
  local fd = voze.filesystem.newFileData(string.rep("\255", 64), "bytes.bin")
  local light = fd:getPointer()
  local server, client, peer = connectedPair()
  local cases = {
    { getmetatable(server), function() server.service(light) end, "enet_host expected" },
    { getmetatable(server), function() server.check_events(light) end, "enet_host expected" },
    { getmetatable(peer), function() peer.send(light, "x") end, "enet_peer expected" },
  }
  for _, c in ipairs(cases) do
    debug.setmetatable(light, c[1])
    local ok, err = pcall(c[2])
    debug.setmetatable(light, nil)
    t.eq(ok, false)
    t.ok(tostring(err):find(c[3], 1, true), err)
  end
  server:destroy()
  client:destroy()
end)

t.case("a destroyed host and its peers raise", function()
  local server, client, peer = connectedPair()
  client:destroy()
  client:destroy() -- twice is fine
  t.eq(tostring(client), "enet host (destroyed)")
  for _, f in ipairs({ "service", "check_events", "flush", "peer_count", "get_socket_address", "total_sent_data" }) do
    t.raises(function() client[f](client) end, "the host has been destroyed")
  end
  t.raises(function() client:connect("127.0.0.1:1") end, "the host has been destroyed")
  t.raises(function() peer:send("x") end, "the peer's host has been destroyed")
  t.raises(function() peer:state() end, "the peer's host has been destroyed")
  t.raises(function() peer:disconnect() end, "the peer's host has been destroyed")
  server:destroy()
end)

t.case("a port in use gives nil and a message", function()
  local a = assert(enet.host_create("127.0.0.1:*"))
  local addr = a:get_socket_address()
  local b, err = enet.host_create(addr)
  t.eq(b, nil)
  t.ok(err:find(addr, 1, true), err)
  a:destroy()
end)

t.case("hosts and peers left to the collector are cleaned up", function()
  for _ = 1, 20 do
    local server, client = connectedPair()
    server, client = nil, nil
  end
  collectgarbage()
  collectgarbage()
  local h = enet.host_create("127.0.0.1:*")
  t.ok(h, "still able to make hosts")
end)

return t.done()
