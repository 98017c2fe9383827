-- The server side of two processes talking over ENet: this state serves,
-- the client is a game run by the voze binary (arguments: the binary and
-- the client game's folder).
local t = require("vtest")
local enet = require("enet")
local voze, game = arg[1], arg[2]

local server = assert(enet.host_create("127.0.0.1:*", 4, 3))
local port = server:get_socket_address():match(":(%d+)$")
local client = io.popen(string.format("'%s' --headless '%s' %s 2>&1", voze, game, port))

local events = {}
local peer
local sent = false
for _ = 1, 2000 do
  local e = server:service(10)
  while e do
    events[#events + 1] = e
    if e.type == "connect" then
      peer = e.peer
    end
    e = server:service(0)
  end
  if peer and not sent then
    peer:send("reliable hello", 0, "reliable")
    peer:send("unreliable hello", 1, "unreliable")
    peer:send("unsequenced hello", 2, "unsequenced")
    sent = true
  end
  local echoes = 0
  for _, ev in ipairs(events) do
    if ev.type == "receive" then echoes = echoes + 1 end
  end
  if echoes == 3 and not events.bye then
    peer:send("bye")
    events.bye = true
  end
  if events[#events] and events[#events].type == "disconnect" then break end
end

local output = client:read("*a")
client:close()

t.case("the client connected with its data", function()
  t.eq(events[1] and events[1].type, "connect")
  t.eq(events[1] and events[1].data, 42)
end)

t.case("every kind of packet came back on its channel", function()
  local echoes = {}
  for _, e in ipairs(events) do
    if e.type == "receive" then echoes[e.channel] = e.data end
  end
  t.eq(echoes[0], "echo:reliable hello")
  t.eq(echoes[1], "echo:unreliable hello")
  t.eq(echoes[2], "echo:unsequenced hello")
end)

t.case("the client disconnected with its data and ended cleanly", function()
  local last = events[#events]
  t.eq(last and last.type, "disconnect")
  t.eq(last and last.data, 7)
  t.ok(output:find("client: connected", 1, true), output)
  t.ok(output:find("client: done", 1, true), output)
end)

server:destroy()
return t.done()
