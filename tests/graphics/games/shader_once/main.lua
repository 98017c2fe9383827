-- The built-in shaders are compiled once per process: a new window mode
-- (a new context) and a restarted game get the linked program back from the
-- driver's binary, and draw with it as before. Nothing is compiled before
-- the first draw, here in the second frame; the video shader is not
-- compiled until a video is drawn. After the first frame the compiler's
-- working memory goes back; a shader made later still compiles.
-- compile_spy.c counts glCompileShader.
local t = require("vtest")
local probe = require("tintprobe")
local ffi = require("ffi")
ffi.cdef("int voze_test_compile_count(void);")
local compiles = ffi.C.voze_test_compile_count

local second = voze.filesystem.exists("first-run")
local frame = 0

local function hasBinaries()
  -- The no-op driver, for one, offers no program binaries.
  return os.getenv("GALLIUM_NOOP") == nil
end

local function checkDraw(what)
  voze.graphics.clear(0, 0, 0, 255)
  probe.draw()
  local shot = voze.graphics.newScreenshot()
  local r, g, b = shot:getPixel(probe.inside.x, probe.inside.y)
  t.same({ r, g, b }, probe.tint, what .. ": the default shader tints the image")
  local r0, g0, b0 = shot:getPixel(probe.outside.x, probe.outside.y)
  t.same({ r0, g0, b0 }, { 0, 0, 0 }, what .. ": the clear colour around it")
end

function voze.load()
  probe.load()
end

function voze.draw()
  frame = frame + 1
  if frame ~= 2 then return end
  if not second then
    t.case("first context: the first draw compiles the default shader alone", function()
      t.eq(compiles(), 0, "nothing before the first draw, a frame after the first")
      checkDraw("first context")
      t.eq(compiles(), 2, "one vertex and one pixel stage")
    end)
    t.case("a new context takes the program back", function()
      assert(voze.window.setMode(640, 480))
      checkDraw("new context")
      if not hasBinaries() then return t.skip("the driver offers no program binaries") end
      t.eq(compiles(), 2, "nothing compiled again")
    end)
    assert(voze.filesystem.write("first-run", "x"))
    if t.done() > 0 then voze.event.quit(1) else voze.event.quit("restart") end
  else
    voze.filesystem.remove("first-run")
    t.case("a restarted game takes the program back", function()
      checkDraw("restarted game")
      if not hasBinaries() then return t.skip("the driver offers no program binaries") end
      t.eq(compiles(), 2, "nothing compiled again")
    end)
    t.case("a shader made after the compiler's memory went back compiles and draws", function()
      local red = voze.graphics.newShader([[
vec4 effect(vec4 color, Image tex, vec2 tc, vec2 sc) { return vec4(1.0, 0.0, 0.0, 1.0); }]])
      voze.graphics.clear(0, 0, 0, 255)
      voze.graphics.setShader(red)
      voze.graphics.draw(probe.image(), 10, 10)
      voze.graphics.setShader()
      local r, g, b = voze.graphics.newScreenshot():getPixel(probe.inside.x, probe.inside.y)
      t.same({ r, g, b }, { 255, 0, 0 })
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
