-- Automatic batching: every scene is drawn with batching on and again with it
-- off (each draw made at once), and the two frames must be the same pixel for
-- pixel. Scenes that can be merged must also make fewer GL draw calls.
-- Run on ES 3, ES 2 and desktop GL, and with the JIT off.
local t = require("vtest")
if arg[1] == "nojit" then jit.off() end
if arg[1] == "gamma" or arg[2] == "gamma" then voze._setGammaCorrect(true) end
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(96, 96)
local image = H.image

-- A small image with a different colour in each quarter, so that texture
-- coordinates, quads and rotations show in the pixels.
local function quarters(n, a, b, c, d)
  local data = image.newImageData(n, n)
  for y = 0, n - 1 do
    for x = 0, n - 1 do
      local q = (y < n / 2 and 0 or 2) + (x < n / 2 and 1 or 2)
      local col = ({ a, b, c, d })[q]
      data:setPixel(x, y, col[1], col[2], col[3], col[4] or 255)
    end
  end
  return g.newImage(data)
end

local imgA = quarters(8, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 0, 128 })
local imgB = quarters(6, { 0, 255, 255 }, { 255, 0, 255, 200 }, { 255, 255, 255 }, { 40, 80, 120 })
imgB:setFilter("nearest", "nearest")
local quad = g.newQuad(2, 2, 4, 4, 8, 8)

local function imageFont()
  local sep = { 255, 0, 255, 255 }
  local d = image.newImageData(10, 4)
  for y = 0, 3 do
    d:setPixel(0, y, unpack(sep))
    for x = 1, 3 do d:setPixel(x, y, 255, 255, 255, 255) end
    d:setPixel(4, y, unpack(sep))
    for x = 5, 8 do d:setPixel(x, y, 200, 100, (x * 40) % 256, 255) end
    d:setPixel(9, y, unpack(sep))
  end
  return g.newImageFont(d, "xy")
end

local fontSmall = g.newFont(9)
local fontImage = imageFont()

local function sprites(n, img)
  for i = 1, n do
    g.draw(img or imgA, (i * 7) % 90, (i * 13) % 90, i * 0.3, 1 + (i % 3) * 0.5, 1 - (i % 2) * 0.4, 4, 4)
  end
end

local pixelShader = g.newShader([[
extern vec4 tint;
vec4 effect(vec4 c, Image tex, vec2 tc, vec2 pc) { return Texel(tex, tc) * c * tint + vec4(pc.x / 512.0, 0.0, 0.0, 0.0); }
]])
local vertexShader = g.newShader([[
extern number wave;
vec4 position(mat4 tp, vec4 v) { return ProjectionMatrix * TransformMatrix * (v + vec4(wave * v.y * 0.05, 0.0, 0.0, 0.0)); }
]])

local scenes = {
  { name = "mixed textures, quads and drawable transforms", merges = true, draw = function()
    sprites(10)
    sprites(4, imgB)
    g.draw(imgA, quad, 50, 50, 0.5, 2, 2, 2, 2, 0.2, 0.1)
    g.draw(imgA, 5, 5, 0, 3, 3)
    g.draw(imgA, 60, 10, 0, 2, 2, 0, 0, 0.5, 0)
  end },
  { name = "blend modes between draws", draw = function()
    for i, mode in ipairs({ "alpha", "add", "subtract", "multiply", "screen", "replace", "alpha" }) do
      g.setBlendMode(mode)
      g.draw(imgA, i * 10, i * 8, 0, 3, 3)
      g.rectangle("fill", i * 9, 40, 12, 12)
    end
    g.setBlendMode("alpha", "premultiplied")
    g.draw(imgB, 70, 70, 0, 3, 3)
    g.setBlendMode("alpha")
  end },
  { name = "setColor per draw", merges = true, draw = function()
    for i = 1, 12 do
      g.setColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 100 + i * 12)
      g.draw(imgA, (i * 17) % 80, (i * 29) % 80, 0, 2, 2)
    end
    for i = 1, 12 do
      g.setColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 100 + i * 12)
      g.circle("fill", (i * 23) % 90, (i * 11) % 90, 6)
      g.draw(imgB, (i * 31) % 80, (i * 7) % 80)
    end
    g.setColor(255, 255, 255)
  end },
  { name = "stencil inside a batch", draw = function()
    sprites(5)
    g.stencil(function() g.rectangle("fill", 20, 20, 40, 40) end)
    g.setStencilTest("greater", 0)
    sprites(8, imgB)
    g.setStencilTest("equal", 0)
    g.circle("fill", 48, 48, 30)
    g.setStencilTest()
    g.rectangle("fill", 0, 0, 10, 10)
  end },
  { name = "a draw inside stencil's function", draw = function()
    g.draw(imgA, 0, 0, 0, 4, 4)
    g.stencil(function()
      g.draw(imgA, 30, 30, 0, 4, 4)
      g.circle("fill", 20, 70, 15)
    end, "replace", 2)
    g.setStencilTest("equal", 2)
    g.rectangle("fill", 0, 0, 96, 96)
    g.setStencilTest()
    g.draw(imgB, 60, 0, 0, 3, 3)
  end },
  { name = "scissor changes", draw = function()
    sprites(4)
    g.setScissor(10, 10, 50, 30)
    sprites(6, imgB)
    g.intersectScissor(30, 0, 60, 96)
    g.rectangle("fill", 0, 0, 96, 96)
    g.setScissor()
    g.draw(imgA, 70, 70, 0, 2, 2)
  end },
  { name = "canvas switches in the middle", draw = function()
    local c = g.newCanvas(32, 32)
    sprites(4)
    g.setCanvas(c)
    g.clear(20, 40, 60, 255)
    sprites(5, imgB)
    g.print("ab", 2, 2)
    g.setCanvas()
    g.draw(c, 40, 40, 0.3)
    g.draw(imgA, 0, 60, 0, 2, 2)
    c:renderTo(function() g.circle("fill", 16, 16, 10) end)
    g.draw(c, 0, 0, 0, 0.5, 0.5)
  end },
  { name = "custom shaders with uniforms sent between draws", draw = function()
    g.setShader(pixelShader)
    for i = 1, 4 do
      pixelShader:send("tint", { i / 4, 1, 1 - i / 8, 1 })
      g.draw(imgA, i * 15, i * 12, 0, 2, 2)
      g.draw(imgB, i * 12, 80 - i * 10, 0, 2, 2)
    end
    g.setShader(vertexShader)
    for i = 1, 3 do
      vertexShader:send("wave", i)
      g.push()
      g.translate(i * 10, 5)
      g.rotate(0.2 * i)
      g.draw(imgA, 20, 20, 0, 2, 2)
      g.rectangle("fill", 40, 10, 10, 10)
      g.pop()
    end
    g.setShader()
    g.draw(imgA, 80, 80)
  end },
  { name = "text in several fonts", merges = true, draw = function()
    g.print("Hello, batch!", 2, 2)
    g.print("and again", 2, 12)
    -- Long enough to be drawn on its own.
    g.print(string.rep("long line ", 10), 0, 30, 0, 0.5, 0.5)
    g.setFont(fontSmall)
    g.print("small text 123", 4, 20, 0.1)
    g.setFont(fontImage)
    g.print("xyyx xy", 5, 40, 0, 2, 2)
    g.setFont(fontSmall)
    g.printf({ { 255, 0, 0 }, "red ", { 0, 255, 0 }, "green and wrapped" }, 0, 55, 90, "center")
    g.setColor(200, 200, 50, 180)
    g.print("tinted", 30, 80)
    g.setColor(255, 255, 255)
    g.setFont(g.newFont(12))
  end },
  { name = "shapes with line joins and styles", merges = true, draw = function()
    local pts = { 5, 5, 40, 10, 20, 40, 60, 50, 30, 90 }
    for i, join in ipairs({ "miter", "bevel", "none" }) do
      for j, style in ipairs({ "smooth", "rough" }) do
        g.setLineJoin(join)
        g.setLineStyle(style)
        g.setLineWidth(i + j)
        g.push()
        g.translate(i * 8, j * 5)
        g.line(pts)
        g.pop()
      end
    end
    g.setLineJoin("miter")
    g.setLineStyle("smooth")
    g.setLineWidth(1)
    g.polygon("fill", 50, 5, 90, 20, 80, 40, 55, 30)
    -- Large enough to be drawn on its own, between batched shapes.
    g.circle("line", 48, 48, 30, 400)
    g.polygon("line", 50, 50, 90, 60, 70, 90)
    g.rectangle("line", 10, 60, 20, 15)
    g.rectangle("fill", 12, 78, 20, 10, 4)
    g.ellipse("fill", 70, 75, 15, 8)
    g.arc("line", "open", 40, 40, 20, 0, 2)
    g.arc("fill", 60, 60, 12, 1, 3)
    g.setPointSize(3)
    g.points(5, 90, 10, 90, 15, 90)
    g.setPointSize(1)
    g.points({ { 20, 92, 255, 0, 0 }, { 25, 92, 0, 255, 0, 128 } })
  end },
  { name = "Mesh, SpriteBatch, Text and particles between batched draws", draw = function()
    sprites(3)
    local mesh = g.newMesh({ { 0, 0, 0, 0, 255, 0, 0 }, { 30, 0, 1, 0, 0, 255, 0 }, { 30, 30, 1, 1, 0, 0, 255 } })
    g.draw(mesh, 10, 10)
    sprites(3, imgB)
    local sb = g.newSpriteBatch(imgA, 10)
    for i = 1, 5 do sb:add(i * 12, 50, i * 0.2) end
    g.draw(sb)
    g.rectangle("fill", 70, 70, 10, 10)
    local text = g.newText(fontSmall, "Text obj")
    g.draw(text, 5, 80)
    g.circle("fill", 80, 20, 8)
    local ps = g.newParticleSystem(imgB, 20)
    ps:setEmissionRate(1000)
    ps:setSpeed(20, 40)
    ps:update(0.05)
    g.draw(ps, 48, 48)
    g.draw(imgA, 40, 60, 0, 2, 2)
  end },
  { name = "newImageData of a canvas in the middle of a frame", draw = function()
    local c = g.newCanvas(24, 24)
    c:renderTo(function()
      sprites(3)
      g.rectangle("fill", 4, 4, 8, 8)
    end)
    sprites(2)
    local data = c:newImageData()
    -- What was drawn into the canvas before the read is in the data.
    local r, gg, b, a = data:getPixel(6, 6)
    t.ok(a > 0, "the canvas holds its draws when read")
    g.draw(g.newImage(data), 50, 50, 0, 2, 2)
    g.draw(c, 0, 50)
    local shot = g.newScreenshot()
    g.draw(g.newImage(shot), 70, 0, 0, 0.2, 0.2)
  end },
  { name = "transforms between draws", merges = true, draw = function()
    for i = 1, 6 do
      g.push()
      g.translate(48, 48)
      g.rotate(i * 0.5)
      g.scale(1 + i * 0.1, 1 - i * 0.05)
      g.shear(0.1 * i, 0)
      g.draw(imgA, 10, 0, 0, 2, 2, 4, 4)
      g.pop()
    end
    for i = 1, 6 do
      g.push()
      g.translate(48, 48)
      g.rotate(-i * 0.5)
      g.rectangle("fill", 20, 5, 6, 6)
      g.print("t", 30, 0)
      g.pop()
    end
    g.origin()
    g.draw(imgB, 5, 5)
  end },
  { name = "colour masks and wireframe", draw = function()
    sprites(3)
    g.setColorMask(true, false, true, true)
    sprites(3, imgB)
    g.setColorMask()
    g.setWireframe(true)
    g.rectangle("fill", 10, 10, 50, 50)
    g.setWireframe(false)
    g.rectangle("fill", 60, 60, 20, 20)
  end },
}

local function render(scene, batching)
  g._setBatching(batching)
  g.origin()
  g.clear(30, 30, 30, 255)
  g.present()
  g.clear(30, 30, 30, 255)
  scene.draw()
  local calls = g.getStats().drawcalls
  local shot = g.newScreenshot(true)
  g._setBatching(true)
  return shot, calls
end

-- The first differing pixel, for the message.
local function firstDifference(a, b)
  local w, h = a:getDimensions()
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local p, q = { a:getPixel(x, y) }, { b:getPixel(x, y) }
      for i = 1, 4 do
        if p[i] ~= q[i] then
          return string.format("(%d, %d): batched %s, unbatched %s", x, y, table.concat(p, ","), table.concat(q, ","))
        end
      end
    end
  end
end

local function distinctColours(img)
  local seen, n = {}, 0
  local w, h = img:getDimensions()
  for y = 0, h - 1, 3 do
    for x = 0, w - 1, 3 do
      local k = table.concat({ img:getPixel(x, y) }, ",")
      if not seen[k] then seen[k] = true; n = n + 1 end
    end
  end
  return n
end

t.each("batched and unbatched frames are the same", scenes, function(scene)
  local on, oncalls = render(scene, true)
  local off, offcalls = render(scene, false)
  t.ok(distinctColours(off) > 3, "the scene draws something")
  local diff = on:getString() ~= off:getString() and firstDifference(on, off) or nil
  t.ok(diff == nil, "first difference at " .. tostring(diff))
  t.ok(oncalls <= offcalls, "batching never adds draw calls (" .. oncalls .. " against " .. offcalls .. ")")
  if scene.merges then
    t.ok(oncalls < offcalls, "draws were merged (" .. oncalls .. " against " .. offcalls .. ")")
  end
end)

t.case("a frame of one texture is one draw call", function()
  g.clear()
  g.present()
  for i = 1, 500 do
    g.setColor(i % 256, 255, 255)
    g.draw(imgA, i % 90, (i * 7) % 90, i * 0.01, 1.5, 1.5, 4, 4)
  end
  g.setColor(255, 255, 255)
  t.eq(g.getStats().drawcalls, 1)
  -- A texture change breaks the batch, and so does a shader that needs the
  -- transform: its draws are made one by one.
  g.draw(imgB)
  g.draw(imgA)
  t.eq(g.getStats().drawcalls, 3)
  g.setShader(vertexShader)
  g.draw(imgA)
  g.draw(imgA)
  g.setShader()
  t.eq(g.getStats().drawcalls, 5)
  g.present()
end)

t.case("a batch larger than one buffer is split", function()
  g.clear()
  g.present()
  -- 65536 vertices a draw call: 20000 quads need two.
  for i = 1, 20000 do g.draw(imgA, i % 90, i % 80) end
  t.eq(g.getStats().drawcalls, 2)
  -- A single shape of many vertices is drawn on its own, after the batch.
  g.draw(imgA)
  g.circle("fill", 48, 48, 40, 2000)
  t.eq(g.getStats().drawcalls, 4)
  g.present()
end)

t.each("a failing draw keeps the draws batched before it", {
  { name = "a released image", f = function() g.draw(vozetest.releasedproxy("Image"), 1, 2) end,
    msg = "Cannot use object after it has been released." },
  { name = "a bad coordinate", f = function() g.draw(imgA, 1, {}) end,
    msg = "bad argument #3 to 'draw' (number expected, got table)" },
  { name = "a canvas onto itself", f = function()
      local c = g.newCanvas(8, 8)
      g.setCanvas(c)
      g.draw(c)
    end, msg = "Cannot draw a Canvas to itself." },
  { name = "a bad rectangle", f = function() g.rectangle("fill", 0, 0, "w") end, msg = "number expected" },
}, function(row)
  g.clear(0, 0, 0, 255)
  g.present()
  g.clear(0, 0, 0, 255)
  for i = 0, 9 do g.draw(imgA, i * 9, 40) end
  local ok, err = pcall(row.f)
  g.setCanvas()
  t.eq(ok, false)
  t.ok(tostring(err):find(row.msg, 1, true), tostring(err))
  local shot = H.shot()
  H.pixelIs(t, shot, 1, 41, { 255, 0, 0 }, 2, "first draw")
  -- Half-transparent yellow over black, blended in linear space when
  -- gamma-correct.
  local half = g.isGammaCorrect() and 188 or 128
  H.pixelIs(t, shot, 86, 46, { half, half, 0 }, 3, "last draw, its half-transparent quarter")
end)

return t.done()
