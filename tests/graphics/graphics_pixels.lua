-- What reaches the screen: colours, blending, stencil, scissor, transforms,
-- filtering, wrapping and shaders, read back with newScreenshot.
local t = require("vtest")
-- "nojit": the JIT off before the graphics module opens, so the C functions
-- that the FFI paths stand in for draw everything.
if arg[1] == "nojit" then
  jit.off()
end
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)

local function reset()
  g.reset()
  g.origin()
  g.clear(0, 0, 0, 255)
end

t.case("a mark drawn top-left is in row 0 of the screenshot", function()
  reset()
  g.setScissor(0, 0, 4, 2)
  g.clear(255, 0, 0)
  g.setScissor()
  local img = H.shot()
  t.same({ img:getDimensions() }, { 64, 64 })
  H.pixelIs(t, img, 0, 0, { 255, 0, 0, 255 })
  H.pixelIs(t, img, 3, 1, { 255, 0, 0, 255 })
  H.pixelIs(t, img, 4, 0, { 0, 0, 0, 255 })
  H.pixelIs(t, img, 0, 2, { 0, 0, 0, 255 })
  H.pixelIs(t, img, 0, 63, { 0, 0, 0, 255 })
end)

t.case("clear() is transparent black, and screenshots drop alpha unless asked", function()
  g.clear()
  H.pixelIs(t, H.shot(), 5, 5, { 0, 0, 0, 255 })
  local withalpha = H.shot(true)
  local r, gg, b = withalpha:getPixel(5, 5)
  t.same({ r, gg, b }, { 0, 0, 0 })
end)

t.case("setColor tints what is drawn", function()
  reset()
  local white = H.block(8, 8, 255, 255, 255)
  g.setColor(255, 128, 0)
  g.draw(white, 10, 10)
  g.setColor(255, 255, 255)
  H.pixelIs(t, H.shot(), 12, 12, { 255, 128, 0, 255 })
end)

-- Expected results with source s (alpha sa) drawn over destination d.
local function blend(mode, alphamode, s, sa, d)
  local pm = alphamode == "premultiplied"
  local out = {}
  for i = 1, 3 do
    local sc = pm and s[i] or s[i] * sa
    local v
    if mode == "alpha" then v = sc + d[i] * (1 - sa)
    elseif mode == "add" then v = sc + d[i]
    elseif mode == "subtract" then v = d[i] - sc
    elseif mode == "multiply" then v = s[i] * d[i]
    elseif mode == "lighten" then v = math.max(s[i], d[i])
    elseif mode == "darken" then v = math.min(s[i], d[i])
    elseif mode == "screen" then v = sc + d[i] * (1 - s[i])
    elseif mode == "replace" then v = sc
    end
    out[i] = math.floor(math.max(0, math.min(1, v)) * 255 + 0.5)
  end
  return out
end

local blendRows = {}
for _, mode in ipairs({ "alpha", "add", "subtract", "multiply", "lighten", "darken", "screen", "replace" }) do
  for _, alphamode in ipairs({ "alphamultiply", "premultiplied" }) do
    if not ((mode == "lighten" or mode == "darken") and alphamode == "alphamultiply") then
      blendRows[#blendRows + 1] = { name = mode .. "/" .. alphamode, mode = mode, alphamode = alphamode }
    end
  end
end

t.each("blend modes", blendRows, function(row)
  reset()
  local src = { 0.8, 0.4, 0.2 }
  local sa = 0.5
  local dst = { 0.2, 0.6, 0.4 }
  g.clear(dst[1] * 255, dst[2] * 255, dst[3] * 255, 255)
  local block = H.block(8, 8, src[1] * 255, src[2] * 255, src[3] * 255, sa * 255)
  g.setBlendMode(row.mode, row.alphamode)
  g.draw(block, 0, 0)
  g.setBlendMode("alpha")
  local want = blend(row.mode, row.alphamode, src, sa, dst)
  H.pixelIs(t, H.shot(), 4, 4, want, 3, row.name)
end)

t.each("stencil test against a mark of value 1", {
  { compare = "equal", value = 1, inside = true, outside = false },
  { compare = "notequal", value = 1, inside = false, outside = true },
  { compare = "less", value = 1, inside = false, outside = true },
  { compare = "lequal", value = 1, inside = true, outside = true },
  { compare = "greater", value = 0, inside = true, outside = false },
  { compare = "gequal", value = 1, inside = true, outside = false },
  { compare = "greater", value = 1, inside = false, outside = false },
}, function(row)
  reset()
  local mark = H.block(8, 8, 255, 255, 255)
  local green = H.block(64, 64, 0, 255, 0)
  g.stencil(function() g.draw(mark, 8, 8) end, "replace", 1)
  g.setStencilTest(row.compare, row.value)
  g.draw(green)
  g.setStencilTest()
  local img = H.shot()
  H.pixelIs(t, img, 10, 10, row.inside and { 0, 255, 0 } or { 0, 0, 0 }, 2, "inside")
  H.pixelIs(t, img, 30, 30, row.outside and { 0, 255, 0 } or { 0, 0, 0 }, 2, "outside")
end)

t.case("stencil actions accumulate with keepvalues", function()
  reset()
  local mark = H.block(8, 8, 255, 255, 255)
  local green = H.block(64, 64, 0, 255, 0)
  g.stencil(function() g.draw(mark, 0, 0) end, "increment", 1)
  g.stencil(function() g.draw(mark, 4, 0) end, "increment", 1, true)
  g.setStencilTest("equal", 2)
  g.draw(green)
  g.setStencilTest()
  local img = H.shot()
  H.pixelIs(t, img, 6, 2, { 0, 255, 0 })
  H.pixelIs(t, img, 2, 2, { 0, 0, 0 })
  H.pixelIs(t, img, 10, 2, { 0, 0, 0 })
end)

t.case("an error in the stencil function leaves stencil drawing until setCanvas", function()
  reset()
  t.raises(function() g.stencil(function() error("boom") end) end, "boom")
  g.setCanvas()
  g.clear(0, 0, 255)
  H.pixelIs(t, H.shot(), 1, 1, { 0, 0, 255 })
end)

t.case("scissor on the screen", function()
  reset()
  g.setScissor(2, 3, 4, 5)
  g.draw(H.block(64, 64, 255, 255, 255))
  g.setScissor()
  local box = H.bbox(H.shot(), function(r) return r > 128 end)
  t.same(box, { 2, 3, 5, 7 })
end)

t.case("scissor on a canvas", function()
  reset()
  local c = g.newCanvas(16, 16)
  g.setCanvas(c)
  g.clear(0, 0, 0, 255)
  g.setScissor(2, 3, 4, 5)
  g.clear(255, 255, 255, 255)
  g.setScissor()
  g.setCanvas()
  local box = H.bbox(c:newImageData(), function(r) return r > 128 end)
  t.same(box, { 2, 3, 5, 7 })
end)

local drawCases = {
  { name = "position", args = { 10, 5 }, want = { 10, 5, 17, 12 } },
  { name = "scale", args = { 10, 5, 0, 2 }, want = { 10, 5, 25, 20 } },
  { name = "scale xy", args = { 10, 5, 0, 2, 1 }, want = { 10, 5, 25, 12 } },
  { name = "origin", args = { 20, 20, 0, 1, 1, 4, 4 }, want = { 16, 16, 23, 23 } },
  { name = "rotation", args = { 20, 10, math.pi / 2 }, want = { 12, 10, 19, 17 } },
  { name = "shear x", args = { 10, 10, 0, 1, 1, 0, 0, 1, 0 }, want = { 10, 10, 24, 17 } },
  { name = "mirror", args = { 30, 10, 0, -1, 1 }, want = { 22, 10, 29, 17 } },
}

t.each("transform parameters (bounding box of an 8x8 block)", drawCases, function(row)
  reset()
  g.draw(H.block(8, 8, 255, 255, 255), unpack(row.args))
  local box = H.bbox(H.shot(), function(r) return r > 128 end)
  t.same(box, row.want, row.name)
end)

-- The same from a loop that is compiled on the way (the FFI path of draw
-- when the JIT is on), for an Image and for a Canvas, with another drawable
-- and a quad draw in between, which take the C function.
local whiteImage = g.newImage(H.solidImage(8, 8, 255, 255, 255))
local whiteCanvas = H.block(8, 8, 255, 255, 255)
local quad = g.newQuad(0, 0, 1, 1, 8, 8)
for _, kind in ipairs({ { name = "Image", tex = whiteImage }, { name = "Canvas", tex = whiteCanvas } }) do
  t.each("transform parameters from a hot loop, " .. kind.name, drawCases, function(row)
    reset()
    for i = 1, 300 do
      if i == 150 then
        g.draw(kind.tex, quad, 0, 63)
      else
        g.draw(kind.tex, unpack(row.args))
      end
    end
    local img = H.shot()
    H.pixelIs(t, img, 0, 63, { 255, 255, 255 }, 2, "the quad")
    H.pixelIs(t, img, 1, 62, { 0, 0, 0 }, 2, "beside the quad")
    img:setPixel(0, 63, 0, 0, 0, 255)
    t.same(H.bbox(img, function(r) return r > 128 end), row.want, row.name)
  end)
end

t.each("draw errors raised from a hot loop", {
  { name = "a canvas onto itself", f = function(i)
      if i == 300 then g.setCanvas(whiteCanvas) end
      g.draw(whiteCanvas, 0, 0)
    end, msg = "Cannot draw a Canvas to itself." },
  { name = "a released image", f = function(i)
      g.draw(i < 300 and whiteImage or vozetest.releasedproxy("Image"), 1, 2)
    end, msg = "Cannot use object after it has been released." },
  { name = "another userdata", f = function(i) g.draw(i < 300 and whiteImage or io.stdout, 1, 2) end,
    msg = "bad argument #1 to 'draw' (Drawable expected, got userdata)" },
  { name = "a table for y", f = function(i) g.draw(whiteImage, 1, i < 300 and 2 or {}) end,
    msg = "bad argument #3 to 'draw' (number expected, got table)" },
}, function(row)
  reset()
  local ok, err = pcall(function() for i = 1, 300 do row.f(i) end end)
  g.setCanvas()
  t.eq(ok, false, row.name)
  t.ok(tostring(err):find(row.msg, 1, true), row.name .. ": " .. tostring(err))
end)

t.case("the transform stack moves what is drawn", function()
  reset()
  local block = H.block(8, 8, 255, 255, 255)
  g.push()
  g.translate(10, 20)
  g.scale(2)
  g.draw(block, 1, 1)
  g.pop()
  g.draw(block, 40, 40)
  local img = H.shot()
  t.same(H.bbox(img, function(r, gg, b) return r > 128 and gg > 128 end), { 12, 22, 47, 47 })
  H.pixelIs(t, img, 12, 22, { 255, 255, 255 })
  H.pixelIs(t, img, 27, 37, { 255, 255, 255 })
  H.pixelIs(t, img, 28, 38, { 0, 0, 0 })
end)

local function twoColumns(filter)
  -- A 2x1 texture, black then white.
  local c = g.newCanvas(2, 1)
  c:setFilter(filter, filter)
  c:renderTo(function()
    g.clear(0, 0, 0, 255)
    g.setScissor(1, 0, 1, 1)
    g.clear(255, 255, 255, 255)
    g.setScissor()
  end)
  return c
end

t.case("nearest filtering keeps hard edges, linear blends", function()
  reset()
  g.draw(twoColumns("nearest"), 0, 0, 0, 16, 16)
  g.draw(twoColumns("linear"), 0, 32, 0, 16, 16)
  local img = H.shot()
  H.pixelIs(t, img, 15, 5, { 0, 0, 0 })
  H.pixelIs(t, img, 16, 5, { 255, 255, 255 })
  local mid = img:getPixel(15, 37)
  t.ok(mid > 80 and mid < 175, "linear middle is grey: " .. mid)
end)

t.each("wrap modes", {
  { wrap = "repeat", at8 = { 255, 0, 0 } },
  { wrap = "clamp", at8 = { 0, 0, 255 } },
  { wrap = "mirroredrepeat", at8 = { 0, 0, 255 } },
}, function(row)
  reset()
  -- 8x8: left half red, right half blue; a quad twice as wide.
  local c = g.newCanvas(8, 8)
  c:setFilter("nearest", "nearest")
  c:renderTo(function()
    g.clear(0, 0, 255, 255)
    g.setScissor(0, 0, 4, 8)
    g.clear(255, 0, 0, 255)
    g.setScissor()
  end)
  local ok = c:setWrap(row.wrap)
  t.same({ c:getWrap() }, ok and { row.wrap, row.wrap } or { "clamp", "clamp" })
  if not ok then return end
  g.draw(c, g.newQuad(0, 0, 16, 8, 8, 8), 0, 0)
  local img = H.shot()
  H.pixelIs(t, img, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, img, 9, 1, row.at8, 2, row.wrap)
end)

t.case("a quad draws part of a texture", function()
  reset()
  local c = g.newCanvas(8, 8)
  c:renderTo(function()
    g.clear(0, 0, 255, 255)
    g.setScissor(4, 4, 4, 4)
    g.clear(255, 0, 0, 255)
    g.setScissor()
  end)
  local q = g.newQuad(4, 4, 4, 4, 8, 8)
  t.same({ q:getViewport() }, { 4, 4, 4, 4 })
  t.same({ q:getTextureDimensions() }, { 8, 8 })
  g.draw(c, q, 10, 10)
  local img = H.shot()
  t.same(H.bbox(img, function(r, gg, b) return r > 128 or b > 128 end), { 10, 10, 13, 13 })
  H.pixelIs(t, img, 11, 11, { 255, 0, 0 })
end)

t.case("the pixel coordinate is top-left based on the screen and on canvases", function()
  reset()
  local s = g.newShader([[
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) {
  return vec4(pc.x < 1.0 ? 1.0 : 0.0, pc.y < 1.0 ? 1.0 : 0.0, 0.0, 1.0);
}]])
  local full = H.block(64, 64, 255, 255, 255)
  g.setShader(s)
  g.draw(full)
  local c = g.newCanvas(64, 64)
  g.setCanvas(c)
  g.draw(full)
  g.setCanvas()
  g.setShader()
  local img = H.shot()
  H.pixelIs(t, img, 0, 0, { 255, 255, 0 })
  H.pixelIs(t, img, 5, 5, { 0, 0, 0 })
  local cimg = c:newImageData()
  H.pixelIs(t, cimg, 0, 0, { 255, 255, 0 })
  H.pixelIs(t, cimg, 5, 5, { 0, 0, 0 })
end)

t.case("values sent to a shader reach the pixels", function()
  reset()
  local s = g.newShader([[
extern number f;
extern vec3 v;
extern mat2 m;
extern bool b;
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) {
  return vec4(f, v.y, m[1][0], b ? 1.0 : 0.0);
}]])
  s:send("f", 0.5)
  s:send("v", { 0, 0.25, 0 })
  s:send("m", { { 1, 0 }, { 0.75, 1 } })
  s:send("b", true)
  g.setBlendMode("replace", "premultiplied")
  g.setShader(s)
  g.draw(H.block(8, 8, 255, 255, 255))
  g.setShader()
  g.setBlendMode("alpha")
  H.pixelIs(t, H.shot(true), 2, 2, { 128, 64, 191, 255 })
end)

t.case("a texture sent to a shader is sampled", function()
  reset()
  local s = g.newShader([[
extern Image other;
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return Texel(other, tc); }]])
  s:send("other", H.block(4, 4, 0, 200, 0))
  g.setShader(s)
  g.draw(H.block(8, 8, 255, 255, 255))
  g.setShader()
  H.pixelIs(t, H.shot(), 2, 2, { 0, 200, 0 })
end)

t.case("renderTo restores the previous canvas, also after an error", function()
  reset()
  local outer, inner = g.newCanvas(8, 8), g.newCanvas(8, 8)
  g.setCanvas(outer)
  inner:renderTo(function() t.eq(g.getCanvas(), inner) end)
  t.eq(g.getCanvas(), outer)
  t.raises(function() inner:renderTo(function() error("inside") end) end, "inside")
  t.eq(g.getCanvas(), outer)
  g.setCanvas()
end)

t.case("newImageData reads a canvas rectangle, top row first", function()
  local c = g.newCanvas(8, 8)
  c:renderTo(function()
    g.clear(0, 0, 0, 255)
    g.setScissor(0, 0, 8, 1)
    g.clear(255, 0, 0, 255)
    g.setScissor()
  end)
  local d = c:newImageData()
  H.pixelIs(t, d, 3, 0, { 255, 0, 0, 255 })
  H.pixelIs(t, d, 3, 1, { 0, 0, 0, 255 })
  local part = c:newImageData(2, 0, 3, 2)
  t.same({ part:getDimensions() }, { 3, 2 })
  H.pixelIs(t, part, 0, 0, { 255, 0, 0, 255 })
  for _, r in ipairs({ { -1, 0, 2, 2 }, { 0, 0, 9, 1 }, { 0, 0, 0, 1 }, { 7, 7, 2, 1 } }) do
    t.raises(function() c:newImageData(unpack(r)) end, "Invalid ImageData rectangle dimensions.")
  end
end)

t.case("stencil on a canvas makes its stencil buffer when first needed", function()
  reset()
  local c = g.newCanvas(16, 16)
  local mark = H.block(4, 4, 255, 255, 255)
  local green = H.block(16, 16, 0, 255, 0)
  c:renderTo(function()
    g.clear(0, 0, 0, 255)
    g.stencil(function() g.draw(mark, 2, 2) end)
    g.setStencilTest("equal", 1)
    g.draw(green)
    g.setStencilTest()
  end)
  local d = c:newImageData()
  H.pixelIs(t, d, 3, 3, { 0, 255, 0, 255 })
  H.pixelIs(t, d, 10, 10, { 0, 0, 0, 255 })
end)

t.case("clampzero leaves transparent black outside, where supported", function()
  reset()
  local c = H.block(4, 4, 255, 0, 0)
  c:setWrap("clampzero")
  if not g.getSupported().clampzero then
    t.same({ c:getWrap() }, { "clamp", "clamp" })
    return
  end
  t.same({ c:getWrap() }, { "clampzero", "clampzero" })
  c:setFilter("nearest", "nearest")
  g.draw(c, g.newQuad(0, 0, 8, 4, 4, 4), 0, 0)
  local img = H.shot()
  H.pixelIs(t, img, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, img, 6, 1, { 0, 0, 0 })
end)

t.case("discard accepts its argument forms and leaves the state usable", function()
  reset()
  g.discard()
  g.discard(false, true)
  g.discard({ true }, false)
  g.clear(10, 20, 30, 255)
  H.pixelIs(t, H.shot(true), 1, 1, { 10, 20, 30, 255 })
  local a = g.newCanvas(4, 4)
  g.setCanvas(a)
  g.discard({ true })
  t.eq(g.getCanvas(), a)
  g.clear(40, 50, 60, 255)
  g.setCanvas()
  H.pixelIs(t, a:newImageData(), 2, 2, { 40, 50, 60, 255 })
end)

return t.done()
