-- Points, lines, polygons, rectangles, circles, ellipses and arcs, drawn on a
-- canvas and read back.
local t = require("vtest")
-- "nojit": the JIT off before the graphics module opens, so the C functions
-- that the FFI paths stand in for draw everything.
if arg[1] == "nojit" then
  jit.off()
end
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)

local canvas = g.newCanvas(64, 64)

-- Runs draw() on a cleared black canvas with a white colour and returns the
-- canvas pixels.
local function render(draw) return H.renderOn(canvas, draw) end

local function lit(img, x, y)
  local r = img:getPixel(x, y)
  return r > 200
end

local function dark(img, x, y)
  local r = img:getPixel(x, y)
  return r < 30
end

local function bright(r) return r > 128 end

local function checkPixels(img, row)
  for _, p in ipairs(row.lit or {}) do
    t.ok(lit(img, p[1], p[2]), row.name .. ": pixel " .. p[1] .. "," .. p[2] .. " should be lit")
  end
  for _, p in ipairs(row.dark or {}) do
    t.ok(dark(img, p[1], p[2]), row.name .. ": pixel " .. p[1] .. "," .. p[2] .. " should be dark")
  end
  if row.box then
    t.same(H.bbox(img, bright), row.box, row.name .. " bounds")
  end
end

t.each("filled shapes", {
  { name = "rectangle", draw = function() g.rectangle("fill", 10, 10, 20, 10) end,
    box = { 10, 10, 29, 19 } },
  { name = "polygon", draw = function() g.polygon("fill", 10, 10, 40, 10, 10, 40) end,
    lit = { { 11, 11 }, { 36, 11 }, { 11, 36 } }, dark = { { 30, 30 } } },
  { name = "polygon from a table", draw = function() g.polygon("fill", { 10, 10, 40, 10, 10, 40 }) end,
    lit = { { 11, 11 }, { 36, 11 } }, dark = { { 30, 30 } } },
  { name = "circle", draw = function() g.circle("fill", 32, 32, 10, 64) end,
    box = { 22, 22, 41, 41 }, lit = { { 32, 32 }, { 40, 32 } }, dark = { { 23, 23 }, { 40, 40 } } },
  -- Circles of up to 256 points are computed in float, larger ones in double.
  { name = "circle of 256 points", draw = function() g.circle("fill", 32, 32, 30, 256) end,
    box = { 2, 2, 61, 61 }, lit = { { 32, 3 }, { 3, 32 }, { 60, 32 }, { 32, 60 } }, dark = { { 5, 5 }, { 58, 58 } } },
  { name = "circle of 257 points", draw = function() g.circle("fill", 32, 32, 30, 257) end,
    box = { 2, 2, 61, 61 }, lit = { { 32, 3 }, { 3, 32 }, { 60, 32 }, { 32, 60 } }, dark = { { 5, 5 }, { 58, 58 } } },
  { name = "circle of 3 points", draw = function() g.circle("fill", 32, 32, 20, 3) end,
    lit = { { 40, 32 }, { 24, 20 }, { 24, 44 } }, dark = { { 20, 32 }, { 45, 20 }, { 45, 44 } } },
  { name = "ellipse", draw = function() g.ellipse("fill", 32, 32, 20, 8, 64) end,
    box = { 12, 24, 51, 39 }, lit = { { 50, 32 } }, dark = { { 32, 22 }, { 14, 26 } } },
  { name = "rounded rectangle", draw = function() g.rectangle("fill", 10, 10, 40, 30, 8) end,
    box = { 10, 10, 49, 39 }, lit = { { 30, 10 }, { 10, 25 }, { 14, 14 } }, dark = { { 10, 10 }, { 49, 39 }, { 11, 11 } } },
  -- Radii larger than the sides shrink to just under half of them.
  { name = "rounded rectangle with huge radii", draw = function() g.rectangle("fill", 20, 20, 10, 10, 20, 20) end,
    box = { 20, 20, 29, 29 }, lit = { { 24, 20 }, { 20, 24 }, { 25, 25 } }, dark = { { 20, 20 }, { 29, 29 }, { 20, 29 } } },
  { name = "pie arc", draw = function() g.arc("fill", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 40, 40 }, { 33, 33 } }, dark = { { 24, 40 }, { 40, 24 }, { 50, 50 } } },
  -- The chord from (52, 32) to (32, 52) cuts off the corner at the centre.
  { name = "closed arc", draw = function() g.arc("fill", "closed", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 45, 45 } }, dark = { { 35, 35 }, { 24, 40 } } },
  { name = "open arc fills as closed", draw = function() g.arc("fill", "open", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 45, 45 } }, dark = { { 35, 35 } } },
  { name = "full turn arc is a circle", draw = function() g.arc("fill", 32, 32, 10, 1, 1 + 2 * math.pi) end,
    box = { 22, 22, 41, 41 } },
}, function(row)
  checkPixels(render(row.draw), row)
end)

t.each("outlines (rough, width 3)", {
  { name = "rectangle", draw = function() g.rectangle("line", 10, 10, 40, 30) end,
    lit = { { 30, 10 }, { 10, 25 }, { 49, 25 }, { 30, 39 } }, dark = { { 30, 25 } } },
  { name = "circle", draw = function() g.circle("line", 32, 32, 20, 64) end,
    lit = { { 52, 32 }, { 32, 12 } }, dark = { { 32, 32 } } },
  { name = "polygon", draw = function() g.polygon("line", 10, 10, 50, 10, 10, 50) end,
    lit = { { 30, 10 }, { 10, 30 }, { 30, 30 } }, dark = { { 20, 20 } } },
  -- Open: the arc alone. Closed: with its chord. Pie: with both radii.
  { name = "open arc", draw = function() g.arc("line", "open", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 46, 46 } }, dark = { { 42, 42 }, { 42, 32 } } },
  { name = "closed arc", draw = function() g.arc("line", "closed", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 46, 46 }, { 42, 42 } }, dark = { { 42, 32 } } },
  { name = "pie arc", draw = function() g.arc("line", "pie", 32, 32, 20, 0, math.pi / 2) end,
    lit = { { 46, 46 }, { 42, 32 }, { 32, 42 } }, dark = { { 42, 42 } } },
}, function(row)
  checkPixels(render(function()
    g.setLineStyle("rough")
    g.setLineWidth(3)
    row.draw()
  end), row)
end)

-- An L from (10, 20) over (40, 20) down to (40, 50), 10 wide: the outer corner
-- is square with a miter, cut with a bevel and notched without a join.
local joinRows = {}
for _, style in ipairs({ "rough", "smooth" }) do
  for _, join in ipairs({ "miter", "bevel", "none" }) do
    joinRows[#joinRows + 1] = { name = join .. "/" .. style, style = style, join = join,
      corner = join == "miter", bevel = join ~= "none" }
  end
end

t.each("line joins and styles", joinRows, function(row)
  local img = render(function()
    g.setLineStyle(row.style)
    g.setLineJoin(row.join)
    g.setLineWidth(10)
    g.line(10, 20, 40, 20, 40, 50)
  end)
  t.ok(lit(img, 25, 20) and lit(img, 40, 35), row.name .. ": both segments drawn")
  t.eq(lit(img, 43, 16), row.corner, row.name .. ": outer miter corner")
  t.eq(lit(img, 41, 18), row.bevel, row.name .. ": bevel triangle")
  t.ok(dark(img, 30, 30), row.name .. ": inside of the L stays empty")
end)

t.case("smooth lines fade out over one pixel, rough lines have hard edges", function()
  local function draw(style)
    return render(function()
      g.setLineStyle(style)
      g.setLineWidth(2)
      g.line(10, 10, 50, 10)
    end)
  end
  local rough, smooth = draw("rough"), draw("smooth")
  H.pixelIs(t, rough, 30, 9, { 255, 255, 255 }, 2, "rough core")
  H.pixelIs(t, rough, 30, 10, { 255, 255, 255 }, 2, "rough core")
  H.pixelIs(t, rough, 30, 8, { 0, 0, 0 }, 2, "rough edge")
  H.pixelIs(t, rough, 50, 10, { 0, 0, 0 }, 2, "rough end")
  H.pixelIs(t, smooth, 30, 9, { 255, 255, 255 }, 2, "smooth core")
  local fringe = smooth:getPixel(30, 8)
  t.ok(fringe > 20 and fringe < 100, "smooth fringe is partly covered, got " .. fringe)
  local tip = smooth:getPixel(50, 10)
  t.ok(tip > 60 and tip < 200, "smooth fringe reaches past the end, got " .. tip)
  t.ok(dark(smooth, 30, 6) and dark(smooth, 52, 10), "nothing beyond the fringe")
end)

-- Repeated points and lines turning straight back used to make
-- infinite miters: every style and join stays near its points.
local degenerateRows = {}
for _, style in ipairs({ "rough", "smooth" }) do
  for _, join in ipairs({ "miter", "bevel", "none" }) do
    degenerateRows[#degenerateRows + 1] = { name = join .. "/" .. style, style = style, join = join }
  end
end

t.each("zero-length and reversed segments stay inside their bounds", degenerateRows, function(row)
  local img = render(function()
    g.setLineStyle(row.style)
    g.setLineJoin(row.join)
    g.setLineWidth(4)
    g.line(20, 20, 20, 20, 40, 20, 40, 20, 20, 20, 30, 20, 30, 40, 30, 40)
  end)
  local box = H.bbox(img, function(r) return r > 0 end)
  t.ok(box ~= nil, row.name .. ": something is drawn")
  if box then
    t.ok(box[1] >= 15 and box[2] >= 15 and box[3] <= 45 and box[4] <= 45,
      row.name .. ": bounds " .. table.concat(box, ","))
  end
  t.ok(lit(img, 35, 20) and lit(img, 30, 30), row.name .. ": the segments are drawn")
end)

t.case("a long line with no join draws every segment (more than 65536 vertices)", function()
  local coords = {}
  for i = 0, 9999 do
    coords[#coords + 1] = 2 + (i % 2) * 60
    coords[#coords + 1] = 2 + i * 60 / 9999
  end
  local img = render(function()
    g.setLineJoin("none")
    g.setLineWidth(2)
    g.line(coords)
  end)
  -- The last segments are at the bottom of the canvas.
  t.ok(lit(img, 32, 61), "end of the line drawn")
  t.ok(lit(img, 32, 2), "start of the line drawn")
end)

-- One table of numbers may take a faster road than separate arguments or
-- other tables; every form must draw the same line, with the same
-- conversions: numeric strings are numbers, other values 0, metatables are
-- not consulted.
local function samePixels(a, b)
  for y = 0, 63 do
    for x = 0, 63 do
      local r1, g1, b1 = a:getPixel(x, y)
      local r2, g2, b2 = b:getPixel(x, y)
      if r1 ~= r2 or g1 ~= g2 or b1 ~= b2 then return false, x .. "," .. y end
    end
  end
  return true
end

local tableLineRows = {}
for _, style in ipairs({ "rough", "smooth" }) do
  for _, join in ipairs({ "miter", "bevel", "none" }) do
    for _, form in ipairs({
      { name = "numbers", args = { 0, 0, 50, 10, 50, 40, 10, 40 },
        make = function() return { 0, 0, 50, 10, 50, 40, 10, 40 } end },
      { name = "closed", args = { 10, 10, 50, 10, 50, 50, 10, 10 },
        make = function() return { 10, 10, 50, 10, 50, 50, 10, 10 } end },
      { name = "numeric strings", args = { 0, 0, 50, 10, 50, 40, 10, 40 },
        make = function() return { 0, 0, "50", 10, 50, "0x28", 10, 40 } end },
      { name = "other values read as 0", args = { 0, 0, 50, 10, 50, 40, 0, 40 },
        make = function() return { true, {}, 50, 10, 50, 40, "ten", 40 } end },
      { name = "metatable ignored", args = { 0, 0, 50, 10, 50, 40, 10, 40 },
        make = function()
          return setmetatable({ 0, 0, 50, 10, 50, 40, 10, 40 }, { __index = function() return 30 end, __len = function() return 2 end })
        end },
      { name = "a long one", args = nil, make = function()
          local c = {}
          for i = 0, 499 do c[#c + 1] = 5 + (i * 37) % 54; c[#c + 1] = 5 + (i * 23) % 54 end
          return c
        end },
    }) do
      tableLineRows[#tableLineRows + 1] = { name = form.name .. " " .. join .. "/" .. style, style = style,
        join = join, form = form }
    end
  end
end
-- The JIT turned off after the module loaded: lines still draw the same.
for i = 1, 6, 5 do
  local row = tableLineRows[i]
  tableLineRows[#tableLineRows + 1] = { name = row.name .. " with the JIT off", style = row.style, join = row.join,
    form = row.form, nojit = true }
end

t.each("a line from one table draws as from separate numbers", tableLineRows, function(row)
  local function draw(f)
    return render(function()
      g.setLineStyle(row.style)
      g.setLineJoin(row.join)
      g.setLineWidth(3)
      f()
    end)
  end
  local args = row.form.args or row.form.make()
  local want = draw(function() g.line(unpack(args)) end)
  local wasOn = jit.status()
  if row.nojit then jit.off() end
  -- Enough calls first for the JIT to compile the table road (or for the
  -- line to notice that it is off).
  local ok, got = pcall(function()
    draw(function() for _ = 1, row.nojit and 300 or 100 do g.line(row.form.make()) end end)
    return draw(function() g.line(row.form.make()) end)
  end)
  if wasOn then jit.on() end
  assert(ok, got)
  local same, where = samePixels(got, want)
  t.ok(same, row.name .. (where and (": differs at " .. where) or ""))
end)

t.each("points", {
  { name = "arguments", draw = function() g.points(10.5, 10.5, 20.5, 12.5) end,
    lit = { { 10, 10 }, { 20, 12 } }, dark = { { 11, 11 } } },
  { name = "table", draw = function() g.points({ 10.5, 10.5 }) end, lit = { { 10, 10 } } },
  { name = "sized", draw = function() g.setPointSize(3); g.points(20.5, 20.5) end,
    box = { 19, 19, 21, 21 } },
}, function(row)
  checkPixels(render(row.draw), row)
end)

t.case("points with their own colours (low 8 bits of each number, 255 by default)", function()
  local img = render(function()
    g.points({ { 5.5, 5.5, 255, 0, 0 }, { 7.5, 5.5, 0, 256 + 128, 0 }, { 9.5, 5.5 } })
  end)
  H.pixelIs(t, img, 5, 5, { 255, 0, 0 })
  H.pixelIs(t, img, 7, 5, { 0, 128, 0 })
  H.pixelIs(t, img, 9, 5, { 255, 255, 255 })
end)

t.case("setColor colours the shapes", function()
  local img = render(function()
    g.setColor(0, 128, 255)
    g.rectangle("fill", 0, 0, 8, 8)
  end)
  H.pixelIs(t, img, 4, 4, { 0, 128, 255 })
end)

t.each("argument errors", {
  { name = "points odd", f = function() g.points(1, 2, 3) end, msg = "Number of vertex components must be a multiple of two" },
  { name = "line odd", f = function() g.line(1, 2, 3) end, msg = "Number of vertex components must be a multiple of two" },
  { name = "line one number", f = function() g.line(1) end, msg = "Number of vertex components must be a multiple of two" },
  { name = "line one vertex", f = function() g.line({ 1, 2 }) end, msg = "Need at least two vertices to draw a line" },
  { name = "line odd table", f = function() g.line({ 1, 2, 3, 4, 5 }) end,
    msg = "Number of vertex components must be a multiple of two" },
  { name = "line empty table", f = function() g.line({}) end, msg = "Need at least two vertices to draw a line" },
  { name = "line table and more", f = function() g.line({ 1, 2, 3, 4 }, 5) end,
    msg = "Need at least two vertices to draw a line" },
  { name = "polygon two vertices", f = function() g.polygon("fill", 0, 0, 1, 0) end,
    msg = "Need at least three vertices to draw a polygon" },
  { name = "polygon odd", f = function() g.polygon("line", 0, 0, 1, 0, 1) end,
    msg = "Number of vertex components must be a multiple of two" },
  { name = "polygon mode", f = function() g.polygon("full", 0, 0, 1, 0, 1, 1) end, msg = "Invalid draw mode: full" },
  { name = "rectangle mode", f = function() g.rectangle("x", 0, 0, 1, 1) end, msg = "Invalid draw mode: x" },
  { name = "circle mode", f = function() g.circle("x", 0, 0, 1) end, msg = "Invalid draw mode: x" },
  { name = "ellipse mode", f = function() g.ellipse("x", 0, 0, 1) end, msg = "Invalid draw mode: x" },
  { name = "arc mode", f = function() g.arc("x", 0, 0, 1, 0, 1) end, msg = "Invalid draw mode: x" },
  { name = "arc type", f = function() g.arc("fill", "round", 0, 0, 1, 0, 1) end, msg = "Invalid arc mode: round" },
  { name = "rectangle missing", f = function() g.rectangle("fill", 0, 0, 1) end, msg = "bad argument #5" },
}, function(row)
  t.raises(row.f, row.msg, row.name)
end)

t.case("non-number coordinates read as 0", function()
  local img = render(function() g.polygon("fill", "a", "b", 20, 0, 0, 20) end)
  t.ok(lit(img, 2, 2), "the triangle at the origin")
end)

t.each("huge segment counts are refused before anything is allocated", {
  { name = "circle radius", f = function() g.circle("fill", 0, 0, 1e12) end },
  { name = "circle count", f = function() g.circle("fill", 0, 0, 5, 1e300) end },
  { name = "ellipse", f = function() g.ellipse("line", 0, 0, 5, 5, 2 ^ 40) end },
  { name = "rounded rectangle", f = function() g.rectangle("fill", 0, 0, 5, 5, 1, 1, 2 ^ 31) end },
  { name = "arc", f = function() g.arc("fill", 0, 0, 5, 0, 1, 2 ^ 23) end },
}, function(row)
  t.raises(row.f, "Too many segments", row.name)
end)

-- With the JIT on, rectangle and circle are Lua functions that call the
-- engine through the FFI from compiled loops; what they draw and the errors
-- must not differ from the C functions behind them.
local compiled = type(jit) == "table" and jit.status()

t.case("with the JIT on, rectangle, circle and draw take the compiled path; without, the C functions", function()
  local want = compiled and "Lua" or "C"
  t.eq(debug.getinfo(g.rectangle, "S").what, want)
  t.eq(debug.getinfo(g.circle, "S").what, want)
  t.eq(debug.getinfo(g.draw, "S").what, want)
end)

-- Eight shapes in a row, each drawn many times from one loop, so that the
-- loop is compiled well before its end.
t.each("shapes drawn from a hot loop", {
  { name = "filled rectangles", draw = function(i) g.rectangle("fill", i % 8 * 8, 2, 4, 4) end,
    lit = { { 1, 3 }, { 57, 3 } }, dark = { { 5, 3 }, { 61, 3 } }, box = { 0, 2, 59, 5 } },
  { name = "rectangle outlines", draw = function(i) g.rectangle("line", i % 8 * 8 + 0.5, 2.5, 5, 5) end,
    lit = { { 0, 2 }, { 56, 7 } }, dark = { { 2, 4 }, { 58, 4 } } },
  { name = "circles, default segments", draw = function(i) g.circle("fill", i % 8 * 8 + 4, 10, 3) end,
    lit = { { 4, 10 }, { 60, 10 } }, dark = { { 0, 10 }, { 8, 6 } }, box = { 1, 7, 62, 12 } },
  { name = "circles with segments", draw = function(i) g.circle("fill", i % 8 * 8 + 4, 10, 3, 4) end,
    lit = { { 4, 10 }, { 60, 10 } }, dark = { { 1, 7 }, { 6, 12 } } },
  { name = "circle outlines", draw = function(i) g.circle("line", i % 8 * 8 + 4, 10, 3, 32) end,
    lit = { { 1, 10 }, { 57, 10 } }, dark = { { 4, 10 }, { 60, 10 } } },
  { name = "fill and line alternating", draw = function(i)
      if i % 2 == 0 then g.rectangle("fill", 10, 10, 4, 4) else g.rectangle("line", 30.5, 10.5, 5, 5) end
    end, lit = { { 12, 12 }, { 30, 10 } }, dark = { { 32, 12 } } },
}, function(row)
  checkPixels(render(function() for i = 1, 400 do row.draw(i) end end), row)
end)

t.case("arguments the compiled path leaves to the C functions, inside a hot loop", function()
  local img = render(function()
    for i = 1, 300 do
      if i == 250 then
        g.rectangle("fill", "40", "40", "4", "4")
      elseif i == 260 then
        g.rectangle("fill", 10, 40, 12, 12, 5)
      elseif i == 270 then
        g.circle("fill", "50", 10, 3)
      else
        g.rectangle("fill", 0, 0, 2, 2)
      end
    end
  end)
  t.ok(lit(img, 41, 41), "numeric strings")
  t.ok(lit(img, 15, 45) and dark(img, 10, 40), "rounded corners")
  t.ok(lit(img, 50, 10), "numeric string centre")
  t.ok(lit(img, 1, 1), "the plain rectangle")
end)

t.each("errors raised from a hot loop name the call", {
  { name = "missing height", f = function(i) g.rectangle("fill", 0, 0, 1, i < 300 and 1 or nil) end,
    msg = "bad argument #5 to 'rectangle' (number expected, got nil)" },
  { name = "mode", f = function(i) g.rectangle(i < 300 and "fill" or "full", 0, 0, 1, 1) end,
    msg = "Invalid draw mode: full" },
  { name = "circle radius", f = function(i) g.circle("line", 0, 0, i < 300 and 1 or {}) end,
    msg = "bad argument #4 to 'circle' (number expected, got table)" },
  { name = "circle segments", f = function(i) g.circle("fill", 0, 0, 1, i < 300 and 8 or 2 ^ 40) end,
    msg = "Too many segments" },
}, function(row)
  g.setCanvas(canvas)
  local ok, err = pcall(function() for i = 1, 300 do row.f(i) end end)
  g.setCanvas()
  t.eq(ok, false, row.name)
  t.ok(tostring(err):find(row.msg, 1, true), row.name .. ": " .. tostring(err))
end)

t.case("non-finite numbers fail nothing on either path, and the next draw is right", function()
  local img = render(function()
    for _ = 1, 100 do
      g.rectangle("fill", 0 / 0, 0, 4, 4)
      g.circle("fill", 10, 10, 0 / 0)
      g.circle("line", 10, 10, 4, 0 / 0)
    end
    g.rectangle("fill", 20, 20, 4, 4)
  end)
  t.ok(lit(img, 21, 21) and dark(img, 26, 21), "the rectangle after them")
end)

return t.done()
