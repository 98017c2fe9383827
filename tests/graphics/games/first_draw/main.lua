-- The default shader's program is made by the first draw that needs it; a
-- game sees nothing of that: its first frames count the same draw calls and
-- shader switches, batch the same way and show the same pixels as when the
-- program was made with the window. Run as "later" (the first draw in the
-- third frame, after a new context in the second) and as "send" (a game shader is sent values and set and
-- unset before anything is drawn, in load; the first frame draws).
local t = require("vtest")
local probe = require("tintprobe")
local g = voze.graphics

local mode = "later"
for _, a in ipairs(arg) do
  if a == "send" then mode = "send" end
end

local frame = 0
local red

local function checkTinted(what)
  local shot = g.newScreenshot()
  for _, x in ipairs({ 12, 32, 52 }) do
    local r, gr, b = shot:getPixel(x, probe.inside.y)
    t.same({ r, gr, b }, probe.tint, what .. ": tinted at x=" .. x)
  end
  local r0, g0, b0 = shot:getPixel(probe.outside.x, probe.outside.y)
  t.same({ r0, g0, b0 }, { 0, 0, 0 }, what .. ": the clear colour around")
end

local function firstDraw(what)
  t.case(what .. ": draws batch and the default shader tints", function()
    t.eq(g.getShader(), nil, "the default shader is not reported")
    -- The frame's counts include what load did.
    local before = g.getStats()
    g.clear(0, 0, 0, 255)
    g.setColor(probe.tint[1], probe.tint[2], probe.tint[3], 255)
    for _, x in ipairs({ 10, 30, 50 }) do g.draw(probe.image(), x, 10) end
    g.setColor(255, 255, 255, 255)
    local stats = g.getStats()
    t.eq(stats.drawcalls - before.drawcalls, 1, "three draws of one image, one call")
    t.eq(stats.shaderswitches - before.shaderswitches, 0, "making the program is no switch")
    checkTinted(what)
  end)
end

function voze.load()
  probe.load()
  if mode == "send" then
    red = g.newShader([[
extern vec4 fill;
extern Image other;
vec4 effect(vec4 color, Image tex, vec2 tc, vec2 sc) { return fill * Texel(other, tc); }]])
    red:send("fill", { 1, 0, 0, 1 })
    red:send("other", probe.image())
    t.eq(red:getExternVariable("fill"), "float")
    -- Set and unset: the default one is current again, still unmade.
    g.setShader(red)
    g.setShader()
  end
end

function voze.draw()
  frame = frame + 1
  if mode == "later" then
    if frame == 1 then
      t.case("a first frame without draws", function()
        local stats = g.getStats()
        t.eq(stats.drawcalls, 0)
        t.eq(stats.shaderswitches, 1, "the default shader made current with the window")
      end)
    elseif frame == 2 then
      t.case("a second frame without draws", function()
        t.eq(g.getStats().shaderswitches, 0)
      end)
      t.case("a new context before the first draw", function()
        assert(voze.window.setMode(320, 240))
        t.eq(g.getStats().shaderswitches, 1, "the default shader current in it")
      end)
    elseif frame == 3 then
      firstDraw("first draw in the third frame")
    end
  elseif frame == 1 then
    firstDraw("first draw after sends to a game shader")
    t.case("the game's shader keeps what it was sent", function()
      local before = g.getStats().shaderswitches
      g.clear(0, 0, 0, 255)
      g.setShader(red)
      g.draw(probe.image(), 10, 10)
      g.setShader()
      local r, gr, b = g.newScreenshot():getPixel(probe.inside.x, probe.inside.y)
      t.same({ r, gr, b }, { 255, 0, 0 })
      t.eq(g.getStats().shaderswitches - before, 2, "to the game's shader and back")
    end)
  end
  if frame == 3 or mode == "send" then
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
