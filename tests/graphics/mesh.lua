-- Mesh: vertex formats, vertex data round trips, vertex maps, draw ranges,
-- draw modes, textures and attached attributes, read back from a canvas.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)
H.needImage(t)

local canvas = g.newCanvas(64, 64)

local function render(draw) return H.renderOn(canvas, draw) end

local function bright(r, gg, b) return r + gg + b > 200 end

-- A w x h square at x, y as four vertices of the default format.
local function square(x, y, w, h, r, gg, b)
  return {
    { x, y, 0, 0, r, gg, b }, { x + w, y, 1, 0, r, gg, b },
    { x + w, y + h, 1, 1, r, gg, b }, { x, y + h, 0, 1, r, gg, b },
  }
end

t.case("the standard format defaults texture coordinates to 0 and colours to white", function()
  local m = g.newMesh({ { 0, 0 }, { 1, 0 }, { 1, 1 } })
  t.eq(m:getVertexCount(), 3)
  t.same({ m:getVertex(1) }, { 0, 0, 0, 0, 255, 255, 255, 255 })
  t.same(m:getVertexFormat(), {
    { "VertexPosition", "float", 2 }, { "VertexTexCoord", "float", 2 }, { "VertexColor", "byte", 4 } })
  t.eq(m:getDrawMode(), "fan")
  t.eq(g.newMesh(5):getVertexCount(), 5)
  t.same({ g.newMesh(5):getVertex(5) }, { 0, 0, 0, 0, 0, 0, 0, 0 })
end)

local format = {
  { "VertexPosition", "float", 2 },
  { "Weight", "float", 1 },
  { "Normal", "float", 3 },
  { "Extra", "float", 4 },
  { "VertexColor", "byte", 4 },
}

t.case("every attribute type round-trips through setVertex and getVertex", function()
  local m = g.newMesh(format, 3, "triangles", "static")
  t.same(m:getVertexFormat(), format)
  m:setVertex(1, 1.5, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14)
  t.same({ m:getVertex(1) }, { 1.5, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 })
  -- A table form; missing floats are 0, missing bytes 255, bytes keep their low 8 bits.
  m:setVertex(2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 256 + 7, -1 })
  t.same({ m:getVertex(2) }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 255, 255, 255 })
  m:setVertexAttribute(3, 3, 0.25, 0.5)
  t.same({ m:getVertexAttribute(3, 3) }, { 0.25, 0.5, 0 })
  t.same({ m:getVertexAttribute(3, 5) }, { 0, 0, 0, 0 })
  m:setVertexAttribute(3, 5, 1, 2, 3)
  t.same({ m:getVertexAttribute(3, 5) }, { 1, 2, 3, 255 })
end)

t.case("setVertices from tables and from Data", function()
  local m = g.newMesh({ { "VertexPosition", "float", 2 } }, 4)
  m:setVertices({ { 1, 2 }, { 3, 4 } }, 2)
  t.same({ m:getVertex(2) }, { 1, 2 })
  t.same({ m:getVertex(3) }, { 3, 4 })
  t.same({ m:getVertex(1) }, { 0, 0 })
  -- 2x2 RGBA pixels are 16 bytes: two vertices of two floats, here zeros.
  m:setVertices(H.image.newImageData(2, 2), 2)
  t.same({ m:getVertex(2) }, { 0, 0 })
  t.same({ m:getVertex(3) }, { 0, 0 })
  local fromdata = g.newMesh({ { "VertexPosition", "float", 2 } }, H.image.newImageData(2, 2))
  t.eq(fromdata:getVertexCount(), 2)
end)

t.each("drawing", {
  { name = "fan with vertex colours", mesh = function() return g.newMesh(square(10, 10, 20, 10, 255, 0, 0)) end,
    box = { 10, 10, 29, 19 }, px = { 15, 15, 255, 0, 0 } },
  { name = "strip", mesh = function()
      return g.newMesh({ { 10, 10 }, { 30, 10 }, { 10, 20 }, { 30, 20 } }, "strip") end,
    box = { 10, 10, 29, 19 } },
  { name = "triangles", mesh = function()
      return g.newMesh({ { 10, 10 }, { 30, 10 }, { 10, 20 }, { 30, 10 }, { 30, 20 }, { 10, 20 } }, "triangles") end,
    box = { 10, 10, 29, 19 } },
  { name = "points", mesh = function() return g.newMesh({ { 10.5, 10.5 }, { 20.5, 12.5 } }, "points") end,
    box = { 10, 10, 20, 12 } },
  { name = "vertex map", mesh = function()
      local m = g.newMesh(square(10, 10, 20, 10), "triangles")
      m:setVertexMap(1, 2, 3, 1, 3, 4)
      return m
    end, box = { 10, 10, 29, 19 } },
  { name = "vertex map, half", mesh = function()
      local m = g.newMesh(square(10, 10, 20, 10), "triangles")
      m:setVertexMap({ 1, 2, 3, 1, 3, 4 })
      m:setDrawRange(1, 3)
      return m
    end, px = { 28, 11, 255, 255, 255 }, dark = { 11, 18 } },
  { name = "draw range clamps to the vertices", mesh = function()
      local m = g.newMesh({ { 0, 0 }, { 0, 0 }, { 0, 0 }, { 10, 10 }, { 30, 10 }, { 30, 20 } }, "triangles")
      m:setDrawRange(4, 100)
      return m
    end, px = { 28, 12, 255, 255, 255 } },
  { name = "draw transform", mesh = function() return g.newMesh(square(0, 0, 4, 4)) end,
    args = { 10, 20, 0, 2 }, box = { 10, 20, 17, 27 } },
}, function(row)
  local m = row.mesh()
  local img = render(function() g.draw(m, unpack(row.args or {})) end)
  if row.box then t.same(H.bbox(img, bright), row.box, row.name) end
  if row.px then H.pixelIs(t, img, row.px[1], row.px[2], { row.px[3], row.px[4], row.px[5] }, 2, row.name) end
  if row.dark then H.pixelIs(t, img, row.dark[1], row.dark[2], { 0, 0, 0 }, 2, row.name) end
end)

t.case("draw range and vertex map getters", function()
  local m = g.newMesh(10)
  t.eq(select("#", m:getDrawRange()), 0)
  m:setDrawRange(5, 100)
  t.same({ m:getDrawRange() }, { 5, 100 })
  m:setDrawRange()
  t.eq(select("#", m:getDrawRange()), 0)
  t.eq(m:getVertexMap(), nil)
  m:setVertexMap(3, 2, 1)
  t.same(m:getVertexMap(), { 3, 2, 1 })
  m:setVertexMap()
  t.eq(m:getVertexMap(), nil)
  m:setVertexMap({})
  t.same(m:getVertexMap(), {})
end)

t.case("a bad vertex map value leaves the old map in use", function()
  local m = g.newMesh(square(10, 10, 20, 10), "triangles")
  m:setVertexMap(1, 2, 3)
  t.raises(function() m:setVertexMap(1, 2, 3, 1, 3, 9) end, "Invalid vertex map value: 9")
  t.same(m:getVertexMap(), { 1, 2, 3 })
  t.raises(function() m:setVertexMap(0) end, "Invalid vertex map value: 0")
  t.same(m:getVertexMap(), { 1, 2, 3 })
end)

t.case("meshes of 65536 vertices and more use 32-bit vertex maps", function()
  local m = g.newMesh(70000, "triangles")
  m:setVertices({ { 10, 10 }, { 30, 10 }, { 30, 20 } }, 69998)
  m:setVertexMap(69998, 69999, 70000)
  t.same(m:getVertexMap(), { 69998, 69999, 70000 })
  local img = render(function() g.draw(m) end)
  H.pixelIs(t, img, 28, 12, { 255, 255, 255 })
end)

t.case("textures", function()
  local m = g.newMesh(square(10, 10, 8, 8))
  t.eq(m:getTexture(), nil)
  local tex = H.block(2, 2, 0, 0, 255)
  m:setTexture(tex)
  t.eq(m:getTexture(), tex)
  H.pixelIs(t, render(function() g.draw(m) end), 12, 12, { 0, 0, 255 })
  m:setTexture()
  t.eq(m:getTexture(), nil)
  H.pixelIs(t, render(function() g.draw(m) end), 12, 12, { 255, 255, 255 })
end)

t.case("attached attributes feed another mesh's draw", function()
  local m = g.newMesh({ { "VertexPosition", "float", 2 } }, { { 10, 10 }, { 30, 10 }, { 30, 20 }, { 10, 20 } })
  local colors = g.newMesh({ { "VertexColor", "byte", 4 } }, 4)
  for i = 1, 4 do colors:setVertex(i, 0, 255, 0) end
  m:attachAttribute("VertexColor", colors)
  t.eq(m:isAttributeEnabled("VertexColor"), true)
  H.pixelIs(t, render(function() g.draw(m) end), 20, 15, { 0, 255, 0 })
  m:setAttributeEnabled("VertexColor", false)
  H.pixelIs(t, render(function() g.draw(m) end), 20, 15, { 255, 255, 255 })
  m:setAttributeEnabled("VertexPosition", false)
  t.raises(function() g.draw(m) end, "Mesh must have an enabled VertexPosition attribute to be drawn.")

  -- Positions only from another mesh.
  local nopos = g.newMesh({ { "VertexColor", "byte", 4 } }, 4)
  local pos = g.newMesh({ { "VertexPosition", "float", 2 } }, { { 10, 10 }, { 30, 10 }, { 30, 20 }, { 10, 20 } })
  t.raises(function() g.draw(nopos) end, "VertexPosition")
  nopos:attachAttribute("VertexPosition", pos)
  for i = 1, 4 do nopos:setVertex(i, 255, 0, 0, 255) end
  H.pixelIs(t, render(function() g.draw(nopos) end), 20, 15, { 255, 0, 0 })

  -- A mesh with attachments of its own cannot be attached.
  t.raises(function() g.newMesh(4):attachAttribute("VertexPosition", nopos) end,
    "Cannot attach a Mesh which has attached Meshes of its own.")
  t.raises(function() m:attachAttribute("Missing", colors) end,
    "The specified mesh does not have a vertex attribute named 'Missing'")
  t.raises(function() m:setAttributeEnabled("Missing", true) end,
    "Mesh does not have an attached vertex attribute named 'Missing'")
end)

t.case("an attached mesh shorter than the draw is refused, not read past its end", function()
  local m = g.newMesh(square(10, 10, 20, 10), "fan")
  local colors = g.newMesh({ { "VertexColor", "byte", 4 } }, 2)
  m:attachAttribute("VertexColor", colors)
  t.raises(function() g.draw(m) end, "Mesh with attribute 'VertexColor' attached has too few vertices")
  -- A range within the short mesh draws; so does a vertex map that stays in it.
  m:setDrawRange(1, 2)
  g.draw(m)
  m:setDrawRange()
  m:setDrawMode("triangles")
  m:setVertexMap(1, 2, 1, 4)
  m:setDrawRange(1, 3)
  g.draw(m)
  m:setDrawRange()
  t.raises(function() g.draw(m) end, "too few vertices")
end)

t.each("errors", {
  { name = "byte components", f = function() g.newMesh({ { "VertexPosition", "float", 2 }, { "VertexColor", "byte", 3 } }, 3) end,
    msg = "byte vertex attributes must have 4 components." },
  { name = "duplicate", f = function() g.newMesh({ { "A", "float", 2 }, { "A", "float", 2 } }, 3) end,
    msg = "Duplicate vertex attribute name: A" },
  { name = "type name", f = function() g.newMesh({ { "A", "double", 2 } }, 3) end,
    msg = "Invalid Mesh vertex data type name: double" },
  { name = "components", f = function() g.newMesh({ { "A", "float", 5 } }, 3) end,
    msg = "Number of vertex attribute components must be between 1 and 4 (got 5)" },
  { name = "format", f = function() g.newMesh({ 1, 2 }, 3) end, msg = "table of tables expected" },
  { name = "custom vertices", f = function() g.newMesh({ { "A", "float", 2 } }, { 1 }) end, msg = "expected table of tables" },
  { name = "standard argument", f = function() g.newMesh("x") end, msg = "table or number expected" },
  { name = "standard vertices", f = function() g.newMesh({ 1, 2 }) end, msg = "table of tables" },
  { name = "empty", f = function() g.newMesh({}) end, msg = "Data size is too small for specified vertex attribute formats." },
  { name = "count", f = function() g.newMesh(0) end, msg = "Invalid number of vertices (0)." },
  { name = "huge count", f = function() g.newMesh(2 ^ 31) end, msg = "Mesh is too large" },
  { name = "huge custom count", f = function() g.newMesh({ { "A", "float", 4 } }, 1e9) end, msg = "Mesh is too large" },
  { name = "mode", f = function() g.newMesh(3, "quads") end, msg = "Invalid mesh draw mode: quads" },
  { name = "usage", f = function() g.newMesh(3, "fan", "often") end, msg = "Invalid mesh usage hint: often" },
  { name = "set mode", f = function() g.newMesh(3):setDrawMode("quads") end, msg = "Invalid mesh draw mode: quads" },
  { name = "vertex index", f = function() g.newMesh(3):getVertex(4) end, msg = "Invalid vertex index: 4" },
  { name = "vertex index 0", f = function() g.newMesh(3):setVertex(0, 1, 2) end, msg = "Invalid vertex index: 0" },
  { name = "attribute index", f = function() g.newMesh(3):getVertexAttribute(1, 4) end, msg = "Invalid vertex attribute index: 4" },
  { name = "attribute vertex", f = function() g.newMesh(3):setVertexAttribute(9, 1, 0, 0) end, msg = "Invalid vertex index: 9" },
  { name = "map value", f = function() g.newMesh(3):setVertexMap(1, 2, 4) end, msg = "Invalid vertex map value: 4" },
  { name = "draw range", f = function() g.newMesh(3):setDrawRange(3, 2) end, msg = "Invalid draw range." },
  { name = "draw range 0", f = function() g.newMesh(3):setDrawRange(0, 2) end, msg = "Invalid draw range." },
  { name = "start index", f = function() g.newMesh(3):setVertices({ { 0, 0 } }, 4) end,
    msg = "Invalid vertex start index (must be between 1 and 3)" },
  { name = "too many", f = function() g.newMesh(3):setVertices({ { 0, 0 }, { 0, 0 } }, 3) end,
    msg = "Too many vertices (expected at most 1, got 2)" },
}, function(row)
  t.raises(row.f, row.msg, row.name)
end)

return t.done()
