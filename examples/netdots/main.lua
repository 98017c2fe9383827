-- Net dots: a star-catching game for several players over enet, one
-- process per player plus a server. Drag your dot (touch or mouse) onto the
-- star to score; the server moves the star and tells everyone.
--   scripts/run netdots server          # the server, on port 22122
--   scripts/run netdots                 # a player, on this machine
--   scripts/run netdots client HOST:PORT
-- Positions travel as fractions of the screen, so players on different
-- screens (or --device profiles) share one field.
local enet = require("enet")

local mode, address, once = "client", nil, false
for _, a in ipairs(arg) do
  if a == "server" or a == "client" then
    mode = a
  elseif a == "once" then
    once = true   -- the server ends when its last player leaves
  elseif a:match("^[%w%.%-%*]+:[%d%*]+$") then
    address = a
  end
end

local PORT = 22122
local CATCH = 0.05                 -- how close (in field widths) catches the star
local palette = {
  { 250, 140, 40 }, { 80, 170, 250 }, { 120, 220, 90 }, { 230, 90, 200 }, { 240, 240, 240 },
}
-- Where the star goes, one after the other, so every game plays the same.
local starPath = { { 0.5, 0.35 }, { 0.2, 0.7 }, { 0.8, 0.6 }, { 0.3, 0.25 }, { 0.65, 0.8 }, { 0.85, 0.2 } }

local host
local W, H
local star = { 0.5, 0.35 }
local players = {}     -- id -> { x, y, color, score } (both sides keep this)
local me               -- the client's id, sent by the server
local server           -- the client's peer
local status = ""
local frames = 0

-- A line of the log, at once (another program may be waiting for it).
local function say(text)
  io.stdout:write(text, "\n")
  io.stdout:flush()
end

-- Server ---------------------------------------------------------------------

local peers = {}       -- peer -> id
local nextId, starIndex = 1, 1

local function stateMessage()
  local parts = { string.format("state %.4f %.4f", star[1], star[2]) }
  for id, p in pairs(players) do
    parts[#parts + 1] = string.format("%d %.4f %.4f %d", id, p.x, p.y, p.score)
  end
  return table.concat(parts, ";")
end

local function serverEvent(e)
  if e.type == "connect" then
    local id = nextId
    nextId = nextId + 1
    peers[e.peer] = id
    players[id] = { x = 0.5, y = 0.9, score = 0 }
    e.peer:send("you " .. id)
    say(string.format("player %d joined", id))
  elseif e.type == "receive" then
    local id = peers[e.peer]
    local x, y = e.data:match("^move (%S+) (%S+)$")
    x, y = tonumber(x), tonumber(y)
    if id and x and y and x == x and y == y then
      local p = players[id]
      p.x, p.y = math.max(0, math.min(1, x)), math.max(0, math.min(1, y))
      local dx, dy = p.x - star[1], (p.y - star[2]) * 0.75
      if dx * dx + dy * dy < CATCH * CATCH then
        p.score = p.score + 1
        starIndex = starIndex % #starPath + 1
        star = { starPath[starIndex][1], starPath[starIndex][2] }
        say(string.format("player %d caught the star (score %d)", id, p.score))
      end
    end
  elseif e.type == "disconnect" then
    local id = peers[e.peer]
    if id then
      players[id], peers[e.peer] = nil, nil
      say(string.format("player %d left", id))
      if once and next(players) == nil then voze.event.quit() end
    end
  end
end

-- Client ---------------------------------------------------------------------

-- Where this player wants its dot, until the server has been told.
local wanted

local function sendMove(x, y, final)
  wanted = { x / W, y / H }
  if server and me then
    -- Moves are many and only the latest counts, so they go unreliable
    -- (late ones are dropped), except the last of a drag.
    server:send(string.format("move %.4f %.4f", wanted[1], wanted[2]), 0, final and "reliable" or "unreliable")
    wanted = nil
  end
end

local function applyState(text)
  local sx, sy = text:match("^state ([^ ;]+) ([^ ;]+)")
  if not sx then return end
  star = { tonumber(sx), tonumber(sy) }
  local seen = {}
  for id, x, y, score in text:gmatch(";(%d+) ([^ ;]+) ([^ ;]+) (%d+)") do
    id = tonumber(id)
    seen[id] = true
    players[id] = { x = tonumber(x), y = tonumber(y), score = tonumber(score) }
  end
  for id in pairs(players) do
    if not seen[id] then players[id] = nil end
  end
end

local function clientEvent(e)
  if e.type == "connect" then
    status = "connected to " .. address
    say(status)
  elseif e.type == "receive" then
    local id = e.data:match("^you (%d+)$")
    if id then
      me = tonumber(id)
      say("I am player " .. me)
      -- A drag made while connecting still counts.
      if wanted then sendMove(wanted[1] * W, wanted[2] * H, true) end
    else
      applyState(e.data)
    end
  elseif e.type == "disconnect" then
    status = "the server went away"
    say(status)
    server = nil
  end
end

-- The game -------------------------------------------------------------------

function voze.load()
  W, H = voze.graphics.getDimensions()
  voze.graphics.setBackgroundColor(16, 22, 36)
  if mode == "server" then
    address = address or ("*:" .. PORT)
    local err
    host, err = enet.host_create(address, 16, 1)
    if not host then error("could not listen on " .. address .. ": " .. tostring(err), 0) end
    status = "server, listening on " .. host:get_socket_address()
    say(status)
  else
    address = address or ("127.0.0.1:" .. PORT)
    host = enet.host_create(nil, 1, 1)
    server = host:connect(address, 1)
    status = "connecting to " .. address .. "..."
  end
end

function voze.update()
  frames = frames + 1
  local e = host:service(0)
  while e do
    if mode == "server" then serverEvent(e) else clientEvent(e) end
    e = host:service(0)
  end
  if mode == "server" and frames % 2 == 0 then
    host:broadcast(stateMessage(), 0, "unreliable")
  end
end

local function drawStar(x, y, r)
  local points = {}
  for i = 0, 9 do
    local a = -math.pi / 2 + i * math.pi / 5
    local d = i % 2 == 0 and r or r * 0.45
    points[#points + 1] = x + math.cos(a) * d
    points[#points + 1] = y + math.sin(a) * d
  end
  local g = voze.graphics
  g.setColor(250, 220, 60)
  -- A star is not convex: a fan of triangles from its centre.
  for k = 0, 9 do
    local a, b = 2 * k + 1, 2 * ((k + 1) % 10) + 1
    g.polygon("fill", x, y, points[a], points[a + 1], points[b], points[b + 1])
  end
end

function voze.draw()
  local g = voze.graphics
  local r = math.min(W, H) * 0.035
  drawStar(star[1] * W, star[2] * H, r * 1.3)
  local y = 34
  for id, p in pairs(players) do
    local c = palette[(id - 1) % #palette + 1]
    g.setColor(c)
    g.circle("fill", p.x * W, p.y * H, r)
    if id == me then
      g.setColor(255, 255, 255)
      g.circle("line", p.x * W, p.y * H, r + 3)
    end
    g.setColor(c)
    g.print(string.format("player %d%s: %d", id, id == me and " (you)" or "", p.score), 12, y)
    y = y + 18
  end
  g.setColor(180, 190, 210)
  g.print(status, 12, 12)
end

local touching = false
function voze.touchpressed(_, x, y) touching = true sendMove(x, y) end
function voze.touchmoved(_, x, y) if touching then sendMove(x, y) end end
function voze.touchreleased(_, x, y)
  if touching then sendMove(x, y, true) end
  touching = false
end
function voze.mousepressed(x, y, b, istouch)
  if b == 1 and not istouch then touching = true sendMove(x, y) end
end
function voze.mousemoved(x, y, _, _, istouch)
  if touching and not istouch then sendMove(x, y) end
end
function voze.mousereleased(x, y, b, istouch)
  if b == 1 and not istouch and touching then
    sendMove(x, y, true)
    touching = false
  end
end
function voze.keypressed(key)
  if key == "escape" then voze.event.quit() end
end

function voze.quit()
  -- Say goodbye, so the server drops this player at once.
  if server then
    host:flush()   -- what is queued goes first
    server:disconnect_now()
    host:flush()
  end
  if host then host:destroy() end
end
