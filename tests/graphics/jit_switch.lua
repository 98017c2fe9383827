-- Switching the JIT off after the modules loaded (jit.off() at the top of
-- main.lua) puts back the C functions that the FFI versions replaced, so no
-- FFI call runs in the interpreter; jit.on() brings the FFI versions back.
-- References taken before the switch still draw correctly.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(32, 32)
require("voze.sound")

if not jit.status() then
  t.case("the JIT is on", function() return t.skip("started with the JIT off") end)
  return t.done()
end

local function isC(f) return debug.getinfo(f, "S").what == "C" end

local sb = g.newSpriteBatch(H.block(2, 2, 255, 255, 255), 4)
local data = H.image.newImageData(2, 2)
local sound = voze.sound.newSoundData(8, 44100, 16, 1)

-- Every function an engine chunk swapped in for a C function, by table.
local swapped = {
  { name = "voze.graphics", t = g, keys = { "draw", "rectangle", "circle", "line" } },
  { name = "SpriteBatch", t = getmetatable(sb).__index, keys = { "add", "set" } },
  { name = "ImageData", t = getmetatable(data).__index, keys = { "getPixel", "setPixel" } },
  { name = "SoundData", t = getmetatable(sound).__index, keys = { "getSample", "setSample" } },
}

local white = H.block(4, 4, 255, 255, 255)
local before = { draw = g.draw, rectangle = g.rectangle }
local function mine() end
g.myHelper = mine

t.each("with the JIT on, the FFI versions are in place", swapped, function(row)
  for _, k in ipairs(row.keys) do t.eq(isC(row.t[k]), false, row.name .. "." .. k) end
end)

jit.off()

t.each("jit.off() puts the C functions back", swapped, function(row)
  for _, k in ipairs(row.keys) do t.eq(isC(row.t[k]), true, row.name .. "." .. k) end
end)

t.case("references taken before the switch still draw and raise the same errors", function()
  g.clear(0, 0, 0, 255)
  for i = 0, 3 do before.draw(white, i * 8, 0) end
  before.rectangle("fill", 0, 20, 32, 4)
  local shot = H.shot()
  H.pixelIs(t, shot, 25, 2, { 255, 255, 255 })
  H.pixelIs(t, shot, 10, 21, { 255, 255, 255 })
  H.pixelIs(t, shot, 10, 10, { 0, 0, 0 })
  t.raises(function() before.draw(white, 1, {}) end, "bad argument #3 to 'draw' (number expected, got table)")
  t.raises(function() before.draw(vozetest.releasedproxy("Image"), 1, 2) end,
    "Cannot use object after it has been released.")
end)

t.case("functions the game put in the tables are left alone", function()
  t.eq(g.myHelper, mine)
end)

t.case("switching one function off does not switch the whole JIT", function()
  jit.on()
  jit.off(function() end)
  t.eq(isC(g.draw), false)
  jit.off()
end)

jit.on()

t.each("jit.on() swaps the FFI versions in again", swapped, function(row)
  for _, k in ipairs(row.keys) do t.eq(isC(row.t[k]), false, row.name .. "." .. k) end
end)

return t.done()
