-- Quad through Lua: methods, identity of its proxy wherever it comes back,
-- released Quads, and Quads made, dropped and made again by the thousand.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)
require("voze.thread")
require("voze.event")
require("voze.filesystem")

local RELEASED = "Cannot use object after it has been released."

t.case("viewport and texture size round-trip", function()
  local q = g.newQuad(1, 2, 3, 4, 32, 16)
  t.same({ q:getViewport() }, { 1, 2, 3, 4 })
  t.same({ q:getTextureDimensions() }, { 32, 16 })
  q:setViewport(5.5, 6, 7, 8)
  t.same({ q:getViewport() }, { 5.5, 6, 7, 8 })
  t.same({ q:getTextureDimensions() }, { 32, 16 })
  q:setViewport(0, 0, 2, 2, 64, 8)
  t.same({ q:getTextureDimensions() }, { 64, 8 })
  t.eq(q:type(), "Quad")
  t.ok(q:typeOf("Quad"))
  t.raises(function() g.newQuad(0, 0, 1, 1, 2) end, "bad argument #6")
  t.raises(function() q:setViewport(0, 0, "x", 1) end, "bad argument #3")
end)

-- Wherever the engine keeps a Quad and hands it back, it is the same proxy.
t.each("a Quad comes back as the same proxy", {
  { name = "ParticleSystem:getQuads, arguments", back = function(q)
      local ps = g.newParticleSystem(g.newCanvas(4, 4), 1)
      ps:setQuads(q, g.newQuad(0, 0, 1, 1, 4, 4))
      return ps:getQuads()[1]
    end },
  { name = "ParticleSystem:getQuads, table", back = function(q)
      local ps = g.newParticleSystem(g.newCanvas(4, 4), 1)
      ps:setQuads({ g.newQuad(0, 0, 1, 1, 4, 4), q })
      return ps:clone():getQuads()[2]
    end },
  { name = "a channel", back = function(q)
      local c = voze.thread.newChannel()
      c:push(q)
      return c:pop()
    end },
  { name = "a table in a channel", back = function(q)
      local c = voze.thread.newChannel()
      c:push({ inner = { q } })
      return c:pop().inner[1]
    end },
  { name = "an event", back = function(q)
      voze.event.push("quadback", q)
      for name, a in voze.event.poll() do
        if name == "quadback" then return a end
      end
    end },
}, function(row)
  local q = g.newQuad(1, 1, 2, 2, 4, 4)
  collectgarbage()
  local back = row.back(q)
  collectgarbage()
  t.ok(rawequal(back, q), "a second proxy for the same Quad")
  t.same({ back:getViewport() }, { 1, 1, 2, 2 })
end)

t.case("a Quad that another thread drops stays usable here", function()
  local c, done = voze.thread.newChannel(), voze.thread.newChannel()
  local th = voze.thread.newThread([[
    local c, done = ...
    -- Whatever happens, the main thread gets an answer instead of waiting.
    done:push(select(2, pcall(function()
      require("voze.graphics")
      for i = 1, 200 do
        local q = c:pop()
        local x = q:getViewport()
        if x ~= i then error("quad " .. i .. " came as " .. tostring(x)) end
      end
      collectgarbage()
      collectgarbage()
      return true
    end)))
  ]])
  local kept = {}
  for i = 1, 200 do
    local q = g.newQuad(i, 0, 1, 1, 256, 1)
    kept[i] = q
    c:push(q)
  end
  th:start(c, done)
  t.eq(done:demand(), true)
  th:wait()
  t.eq(th:getError(), nil)
  collectgarbage()
  for i = 1, 200, 37 do
    t.same({ kept[i]:getViewport() }, { i, 0, 1, 1 })
  end
end)

t.case("released Quads raise on every method and in draw", function()
  local q = g.newQuad(0, 0, 1, 1, 2, 2)
  getmetatable(q).__gc(q)
  t.raises(function() q:getViewport() end, RELEASED)
  t.raises(function() q:setViewport(0, 0, 1, 1) end, RELEASED)
  t.raises(function() q:getTextureDimensions() end, RELEASED)
  t.raises(function() g.draw(g.newCanvas(2, 2), q, 0, 0) end, RELEASED)
  -- Released twice is no fault; the collector releases nothing more.
  getmetatable(q).__gc(q)
  q = nil
  collectgarbage()
end)

t.case("Quads made after thousands were dropped hold their own values", function()
  for frame = 1, 5 do
    for i = 1, 5000 do g.newQuad(i, frame, 1, 1, 8, 8) end
    collectgarbage()
  end
  local qs = {}
  for i = 1, 3000 do qs[i] = g.newQuad(i, -i, i + 1, 2, 8, 4) end
  collectgarbage()
  local ok = true
  for i = 1, 3000 do
    local x, y, w = qs[i]:getViewport()
    local sw, sh = qs[i]:getTextureDimensions()
    if x ~= i or y ~= -i or w ~= i + 1 or sw ~= 8 or sh ~= 4 then ok = false end
  end
  t.ok(ok, "a Quad lost its values")
end)

return t.done()
