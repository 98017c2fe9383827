-- Every way of changing the transform or the projection reaches the GPU: the
-- matrices are uploaded only when they changed, so a change that is missed
-- leaves the next draw at the old place. Each case draws once (so the shader
-- holds the current matrices), changes the transform, then draws a 4x4
-- rectangle at 0,0 and reads back where it landed, with the default shader
-- (the combined matrix) and with a shader that multiplies the projection and
-- transform matrices itself.
local t = require("vtest")
-- "nojit": the JIT off before the graphics module opens, so the C functions
-- that the FFI paths stand in for draw everything.
if arg[1] == "nojit" then
  jit.off()
end
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)

local SEPARATE = [[
vec4 position(mat4 m, vec4 v) { return ProjectionMatrix * TransformMatrix * v; }
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return vec4(1.0, 0.0, 0.0, 1.0); }
]]
local custom = g.newShader(SEPARATE)
local block = H.block(4, 4, 0, 0, 255)
local canvas = g.newCanvas(16, 16)

local function red(r, gg, b) return r > 128 and b < 128 end

local function square()
  g.rectangle("fill", 0, 0, 4, 4)
end

local function unwind()
  while pcall(g.pop) do end
  g.setCanvas()
  g.setShader()
end

-- The other shader of the pair, for the switching cases.
local function otherOf(shader)
  if shader == nil then return custom end
  return nil
end

local shaders = { { name = "default shader" }, { name = "custom shader", shader = custom } }

local changes = {
  { name = "translate", change = function() g.translate(10, 20) end, want = { 10, 20, 13, 23 } },
  { name = "scale", setup = function() g.translate(10, 10) end, change = function() g.scale(2) end,
    want = { 10, 10, 17, 17 } },
  { name = "rotate", setup = function() g.translate(20, 20) end, change = function() g.rotate(math.pi / 2) end,
    want = { 16, 20, 19, 23 } },
  { name = "shear", setup = function() g.translate(10, 10) end, change = function() g.shear(1, 0) end,
    want = { 10, 10, 16, 13 } },
  { name = "origin", setup = function() g.translate(30, 30) end, change = function() g.origin() end,
    want = { 0, 0, 3, 3 } },
  { name = "push then translate", setup = function() g.translate(5, 5) end,
    change = function() g.push(); g.translate(10, 0) end, want = { 15, 5, 18, 8 } },
  { name = "pop back to an older transform", setup = function() g.translate(5, 5); g.push(); g.translate(20, 20) end,
    change = function() g.pop() end, want = { 5, 5, 8, 8 } },
  { name = "push('all') and pop", setup = function() g.push("all"); g.translate(20, 20) end,
    change = function() g.pop() end, want = { 0, 0, 3, 3 } },
  { name = "a drawable's own transform ends with its draw", setup = function() g.translate(10, 10) end,
    change = function() g.draw(block, 30, 30, 0.5, 2, 2) end, want = { 10, 10, 13, 13 } },
  { name = "a canvas with its own projection", setup = function() g.translate(10, 10) end,
    change = function() g.setCanvas(canvas); square(); g.setCanvas() end, want = { 10, 10, 13, 13 } },
  { name = "renderTo", setup = function() g.translate(10, 10) end,
    change = function() canvas:renderTo(function() g.translate(2, 2); square() end) end,
    want = { 12, 12, 15, 15 } },
  { name = "the other shader draws under a new transform", setup = function() g.translate(10, 10) end,
    change = function(shader)
      g.setShader(otherOf(shader))
      g.translate(20, 0)
      square()
      g.setShader(shader)
    end, want = { 30, 10, 33, 13 } },
}

for _, s in ipairs(shaders) do
  t.each("transform changes reach the next draw, " .. s.name, changes, function(row)
    g.reset()
    g.setColor(255, 0, 0)
    g.setShader(s.shader)
    if row.setup then row.setup() end
    square()
    row.change(s.shader)
    g.clear(0, 0, 0, 255)
    square()
    local box = H.bbox(H.shot(), red)
    unwind()
    t.same(box, row.want, row.name)
  end)
end

t.each("a canvas draws with its projection after the screen, then the screen with its own", shaders, function(row)
  g.reset()
  g.setColor(255, 0, 0)
  g.setShader(row.shader)
  g.translate(10, 10)
  square()
  g.setCanvas(canvas)
  g.clear(0, 0, 0, 255)
  square()
  g.setCanvas()
  g.clear(0, 0, 0, 255)
  g.translate(-8, 0)
  square()
  local onCanvas = H.bbox(canvas:newImageData(), red)
  local onScreen = H.bbox(H.shot(), red)
  unwind()
  t.same(onCanvas, { 10, 10, 13, 13 }, "canvas")
  t.same(onScreen, { 2, 10, 5, 13 }, "screen")
end)

t.case("a shader made while a transform is active draws under it", function()
  g.reset()
  g.setColor(255, 0, 0)
  square()
  g.translate(7, 9)
  local fresh = g.newShader(SEPARATE)
  g.setShader(fresh)
  g.clear(0, 0, 0, 255)
  square()
  local box = H.bbox(H.shot(), red)
  unwind()
  t.same(box, { 7, 9, 10, 12 })
end)

t.case("a new window size changes the projection of the next draw", function()
  g.reset()
  g.setColor(255, 0, 0)
  g.setShader(custom)
  g.translate(10, 10)
  square()
  assert(H.window.setMode(48, 40))
  g.clear(0, 0, 0, 255)
  g.setColor(255, 0, 0)
  g.origin()
  g.translate(10, 10)
  square()
  local img = H.shot()
  local w, h = img:getDimensions()
  local box = H.bbox(img, red)
  unwind()
  assert(H.window.setMode(64, 64))
  t.same({ w, h }, { 48, 40 }, "window size")
  t.same(box, { 10, 10, 13, 13 })
end)

return t.done()
