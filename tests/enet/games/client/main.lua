-- The client side of lua.enet_two_processes: connects to the port given as
-- the last argument with data 42 on 3 channels, echoes what the server sends
-- on the same channel with the same flag, then disconnects with data 7
-- after the server's "bye".
local enet = require("enet")

local port = tonumber(arg[#arg])
local host = assert(enet.host_create(nil, 1, 3))
local server = host:connect("127.0.0.1:" .. port, 3, 42)
local flags = { [0] = "reliable", "unreliable", "unsequenced" }
local frames, connected, finished = 0, false, false

function voze.update()
  frames = frames + 1
  local e = host:service(5)
  while e do
    if e.type == "connect" then
      connected = true
      print("client: connected")
    elseif e.type == "receive" then
      if e.data == "bye" then
        server:disconnect(7)
      else
        server:send("echo:" .. e.data, e.channel, flags[e.channel])
      end
    elseif e.type == "disconnect" then
      finished = true
    end
    e = host:service(0)
  end
  if finished or frames > 2000 then
    print("client: " .. (finished and "done" or "gave up"))
    voze.event.quit(finished and connected and 0 or 1)
  end
end
