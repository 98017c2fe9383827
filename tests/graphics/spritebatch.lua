-- SpriteBatch: adding, replacing and clearing sprites, colours, quads,
-- buffer sizes and attached attributes, read back from a canvas.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)
H.needImage(t)

local canvas = g.newCanvas(64, 64)
local white = H.block(4, 4, 255, 255, 255)

local function render(draw) return H.renderOn(canvas, draw) end

local function bright(r, gg, b) return r + gg + b > 200 end

t.case("add returns ids until the batch is full; clear starts over", function()
  local b = g.newSpriteBatch(white, 1)
  t.eq(b:add(0, 0), 1)
  t.eq(b:add(0, 0), 0)
  t.eq(b:getCount(), 1)
  b:clear()
  t.eq(b:getCount(), 0)
  t.eq(b:add(0, 0), 1)
end)

t.case("every sprite draws with its transform, in one draw call", function()
  local b = g.newSpriteBatch(white, 10)
  b:add(0, 0)
  b:add(10, 10, 0, 2)
  b:add(30, 30, math.pi / 2)
  local before
  local img = render(function()
    before = g.getStats().drawcalls
    g.draw(b, 5, 0)
    t.eq(g.getStats().drawcalls - before, 1, "draw calls")
  end)
  H.pixelIs(t, img, 6, 1, { 255, 255, 255 })
  H.pixelIs(t, img, 16, 16, { 255, 255, 255 })
  H.pixelIs(t, img, 23, 17, { 0, 0, 0 })
  -- Rotated a quarter turn about (30, 30) the sprite covers x 26..29.
  H.pixelIs(t, img, 32, 31, { 255, 255, 255 })
  H.pixelIs(t, img, 36, 31, { 0, 0, 0 })
end)

t.case("set replaces a sprite; ids outside the batch write nothing", function()
  local b = g.newSpriteBatch(white, 4)
  local id = b:add(0, 0)
  b:set(id, 20, 20)
  b:set(0, 40, 40)
  b:set(9, 40, 40)
  b:set(3, 50, 50) -- within the buffer but not in use: not drawn
  t.eq(b:getCount(), 1)
  local img = render(function() g.draw(b) end)
  t.same(H.bbox(img, bright), { 20, 20, 23, 23 })
end)

local function hotLoop()
  -- Enough iterations for the loop to be compiled; the odd ones take the
  -- defaults, numeric strings and a quad go the checked way.
  local b = g.newSpriteBatch(white, 300)
  local quad = g.newQuad(0, 0, 4, 4, 4, 4)
  local ids = {}
  for i = 1, 300 do
    if i % 3 == 0 then
      ids[i] = b:add(i % 50, 7, 0, 0.25)
    elseif i % 3 == 1 then
      ids[i] = b:add(quad, tostring(i % 50), "7", nil, 0.25)
    else
      ids[i] = b:add(i % 50, 7, nil, 0.25, nil, 0, 0, 0, 0)
    end
  end
  t.eq(ids[1], 1)
  t.eq(ids[300], 300)
  t.eq(b:add(0, 0), 0, "full")
  for i = 1, 300 do b:set(i, 60, 60, 0, 0.25) end
  t.same(H.bbox(render(function() g.draw(b) end), bright), { 60, 60, 60, 60 })
  b:set(1.9, 2, 2, 0, 0.25) -- ids are truncated as the C method does
  b:set(301, 0, 0)
  b:set(0, 0, 0)
  t.same(H.bbox(render(function() g.draw(b) end), bright), { 2, 2, 60, 60 })
end

t.case("a hot loop of adds and sets keeps every argument's meaning", hotLoop)

t.case("with the JIT turned off after load, adds and sets still mean the same", function()
  local wasOn = jit.status()
  jit.off()
  local ok, err = pcall(function()
    -- Enough calls for the batch methods to notice, then the same loop.
    local b = g.newSpriteBatch(white, 1)
    for _ = 1, 5000 do b:clear(); b:add(0, 0) end
    hotLoop()
  end)
  if wasOn then jit.on() end
  assert(ok, err)
end)

t.each("add and set errors keep their argument numbers", {
  { f = function(b) b:add(0, "x") end, msg = "bad argument #2 to 'add' (number expected, got string)" },
  { f = function(b) b:add(0, 0, {}) end, msg = "bad argument #3 to 'add' (number expected, got table)" },
  { f = function(b) b.add(7, 0, 0) end, msg = "bad argument #1 to 'add' (SpriteBatch expected, got number)" },
  { f = function(b) b:set(1, 0, false) end, msg = "bad argument #3 to 'set' (number expected, got boolean)" },
  { f = function(b) b:set("one", 0, 0) end, msg = "bad argument #1 to 'set' (number expected, got string)" },
  { f = function(b) getmetatable(b).__gc(b); b:add(0, 0) end, msg = "Cannot use object after it has been released." },
}, function(row)
  local b = g.newSpriteBatch(white, 4)
  for _ = 1, 100 do b:clear(); b:add(1, 2) end
  t.raises(function() row.f(b) end, row.msg)
end)

t.case("setDrawRange draws only the sprites in range, clamped to those in use", function()
  local b = g.newSpriteBatch(white, 8)
  for i = 0, 5 do b:add(i * 10, 0) end -- sprites 1..6 at x = 0, 10 ... 50
  local function drawn()
    local img = render(function() g.draw(b) end)
    local xs = {}
    for i = 0, 5 do
      if bright(img:getPixel(i * 10 + 1, 1)) then xs[#xs + 1] = i + 1 end
    end
    return xs
  end
  t.eq(b:getDrawRange(), nil)
  for _, row in ipairs({
    { 2, 4, { 2, 3, 4 } },
    { 5, 100, { 5, 6 } },
    { 7, 8, {} },
    { 1, 1, { 1 } },
  }) do
    b:setDrawRange(row[1], row[2])
    t.same({ b:getDrawRange() }, { row[1], row[2] })
    t.same(drawn(), row[3], "range " .. row[1] .. ".." .. row[2])
  end
  b:setDrawRange()
  t.eq(b:getDrawRange(), nil)
  t.same(drawn(), { 1, 2, 3, 4, 5, 6 })
  t.raises(function() b:setDrawRange(3, 2) end, "Invalid draw range.")
  t.raises(function() b:setDrawRange(0, 2) end, "Invalid draw range.")
  t.raises(function() b:setDrawRange(1) end, "bad argument #2 to 'setDrawRange'")
end)

t.case("quads draw part of the texture", function()
  local tex = g.newCanvas(8, 4)
  tex:renderTo(function()
    g.clear(255, 0, 0, 255)
    g.setScissor(4, 0, 4, 4)
    g.clear(0, 0, 255, 255)
    g.setScissor()
  end)
  local q = g.newQuad(4, 0, 4, 4, 8, 4)
  local b = g.newSpriteBatch(tex, 4)
  b:add(q, 10, 10)
  b:add(20, 10)
  t.eq(b:getCount(), 2)
  b:set(1, q, 30, 10)
  local img = render(function() g.draw(b) end)
  H.pixelIs(t, img, 31, 11, { 0, 0, 255 })
  H.pixelIs(t, img, 11, 11, { 0, 0, 0 })
  H.pixelIs(t, img, 21, 11, { 255, 0, 0 })
  H.pixelIs(t, img, 25, 11, { 0, 0, 255 })
  t.raises(function() b:add(nil, 5) end, "Quad expected")
end)

t.case("sprites keep the colour they were added with, also after setColor()", function()
  local b = g.newSpriteBatch(white, 4)
  t.eq(select("#", b:getColor()), 0)
  b:setColor(255, 0, 0)
  t.same({ b:getColor() }, { 255, 0, 0, 255 })
  b:add(0, 0)
  b:setColor({ 0, 255, 0, 255 })
  b:add(10, 0)
  b:setColor()
  t.eq(select("#", b:getColor()), 0)
  b:add(20, 0)
  local img = render(function() g.draw(b) end)
  H.pixelIs(t, img, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, img, 11, 1, { 0, 255, 0 })
  H.pixelIs(t, img, 21, 1, { 255, 255, 255 })
end)

t.case("setBufferSize keeps the first sprites", function()
  local b = g.newSpriteBatch(white, 4)
  for i = 0, 3 do b:add(i * 10, 0) end
  b:setBufferSize(4)
  t.eq(b:getCount(), 4)
  b:setBufferSize(2)
  t.eq(b:getBufferSize(), 2)
  t.eq(b:getCount(), 2)
  t.eq(b:add(0, 0), 0)
  b:setBufferSize(8)
  t.eq(b:add(40, 0), 3)
  local img = render(function() g.draw(b) end)
  H.pixelIs(t, img, 11, 1, { 255, 255, 255 })
  H.pixelIs(t, img, 21, 1, { 0, 0, 0 })
  H.pixelIs(t, img, 41, 1, { 255, 255, 255 })
end)

t.case("flush uploads now; later writes still show", function()
  local b = g.newSpriteBatch(white, 2, "static")
  b:add(0, 0)
  b:flush()
  b:add(10, 0)
  local img = render(function() g.draw(b) end)
  H.pixelIs(t, img, 1, 1, { 255, 255, 255 })
  H.pixelIs(t, img, 11, 1, { 255, 255, 255 })
end)

-- Frames of changes to one batch: each draw must show exactly the sprites
-- in use, whatever was written, cleared and rewritten since the last upload
-- (static and small dynamic changes upload only what changed).
t.each("each frame draws what the batch holds after adds, sets and clears", {
  { name = "static", usage = "static" },
  { name = "dynamic", usage = "dynamic" },
  { name = "stream", usage = "stream" },
}, function(row)
  local b = g.newSpriteBatch(white, 30, row.usage)
  local frames = {
    { function() b:add(0, 0); b:add(10, 0); b:add(20, 0) end, { 0, 10, 20 } },
    { function() b:clear(); b:add(30, 0); b:add(40, 0) end, { 30, 40 } },
    { function() b:set(1, 50, 0) end, { 50, 40 } },
    { function() b:add(0, 10) end, { 50, 40 }, { 0 } },
    { function()
        b:clear()
        for i = 0, 3 do b:add(i * 10, 10) end
        b:clear()
        b:add(40, 10); b:add(50, 10)
      end, {}, { 40, 50 } },
    { function() b:add(0, 0); b:add(10, 0) end, { 0, 10 }, { 40, 50 } },
    { function() b:set(5, 20, 20) end, { 0, 10 }, { 40, 50 } }, -- past the sprites in use: not drawn
    { function() b:set(4, 20, 0) end, { 0, 20 }, { 40, 50 } },
  }
  for n, frame in ipairs(frames) do
    frame[1]()
    local img = render(function() g.draw(b) end)
    for _, rowy in ipairs({ { 0, frame[2] }, { 10, frame[3] or {} } }) do
      local y, want = rowy[1], {}
      for _, x in ipairs(rowy[2]) do want[x] = true end
      for x = 0, 50, 10 do
        local r = img:getPixel(x + 1, y + 1)
        t.eq(r > 128, want[x] == true, row.name .. " frame " .. n .. ": sprite at " .. x .. "," .. y)
      end
    end
    t.eq(bright(img:getPixel(21, 21)), false, row.name .. " frame " .. n .. ": nothing at 20,20")
  end
end)

t.case("an attached mesh attribute colours the sprites", function()
  local b = g.newSpriteBatch(white, 2)
  b:add(0, 0)
  b:add(10, 0)
  local colors = g.newMesh({ { "VertexColor", "byte", 4 } }, 8)
  for i = 1, 4 do colors:setVertex(i, 255, 0, 0, 255) end
  for i = 5, 8 do colors:setVertex(i, 0, 0, 255, 255) end
  b:attachAttribute("VertexColor", colors)
  local img = render(function() g.draw(b) end)
  H.pixelIs(t, img, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, img, 11, 1, { 0, 0, 255 })

  t.raises(function() b:attachAttribute("Nope", colors) end,
    "The specified mesh does not have a vertex attribute named 'Nope'")
  t.raises(function() b:attachAttribute("VertexColor", g.newMesh({ { "VertexColor", "byte", 4 } }, 7)) end,
    "Mesh has too few vertices to be attached to this SpriteBatch (at least 8 vertices are required)")
  -- Growing the batch past the attached mesh refuses the draw.
  b:setBufferSize(3)
  t.raises(function() g.draw(b) end,
    "Mesh with attribute 'VertexColor' attached to this SpriteBatch has too few vertices")
end)

t.case("a batch past 16-bit indices draws its last sprites, also after the context is rebuilt", function()
  -- The shared quad indices are made again for the new context, not kept
  -- on the side: 20,000 sprites need 32-bit ones, uploaded in pieces.
  local n = 20000
  -- An image, not a canvas: its pixels survive the context.
  local b = g.newSpriteBatch(g.newImage(H.solidImage(4, 4, 255, 255, 255)), n)
  for i = 1, n - 2 do b:add(0, 0) end
  b:add(20, 20)
  b:add(40, 40)
  local function check()
    local img = render(function() g.draw(b) end)
    t.same(H.bbox(img, bright), { 0, 0, 43, 43 })
    H.pixelIs(t, img, 21, 21, { 255, 255, 255 })
    H.pixelIs(t, img, 30, 30, { 0, 0, 0 })
  end
  check()
  H.window.setMode(64, 64)
  canvas = g.newCanvas(64, 64)
  check()
end)

t.case("getTexture and setTexture", function()
  local b = g.newSpriteBatch(white)
  t.eq(b:getBufferSize(), 1000)
  t.eq(b:getTexture(), white)
  t.eq(b:getTexture():type(), "Canvas")
  local img = g.newImage(H.solidImage(2, 2, 0, 255, 0))
  b:setTexture(img)
  t.eq(b:getTexture():type(), "Image")
  b:add(0, 0)
  H.pixelIs(t, render(function() g.draw(b) end), 1, 1, { 0, 255, 0 })
end)

t.each("errors", {
  { name = "size 0", f = function() g.newSpriteBatch(white, 0) end, msg = "Invalid SpriteBatch size." },
  { name = "huge size", f = function() g.newSpriteBatch(white, 2 ^ 31) end, msg = "SpriteBatch is too large" },
  { name = "huge new size", f = function() g.newSpriteBatch(white, 1):setBufferSize(1e9) end, msg = "SpriteBatch is too large" },
  { name = "negative new size", f = function() g.newSpriteBatch(white, 1):setBufferSize(-1) end, msg = "Invalid SpriteBatch size." },
  { name = "usage", f = function() g.newSpriteBatch(white, 1, "often") end, msg = "Invalid SpriteBatch usage hint: often" },
  { name = "texture", f = function() g.newSpriteBatch(5) end, msg = "Texture expected" },
}, function(row)
  t.raises(row.f, row.msg, row.name)
end)

return t.done()
