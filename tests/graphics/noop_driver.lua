-- Run under Mesa's no-op driver (GALLIUM_NOOP=1), which the instruction-count
-- benchmarks use: it takes a client vertex array for a buffer object and
-- writes bytes up to 0xa0 past its start. Client arrays on the stack or at
-- the end of a small allocation then corrupt the caller's frame or the heap;
-- the FFI call of a compiled loop crashed after the engine returned. Nothing
-- reaches the screen, so the check is that the loops end, under ASan too.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)

local image = g.newImage(H.solidImage(4, 4, 255, 255, 255))
local canvas = g.newCanvas(4, 4)
local text = g.newText(g.getFont(), "Hot loops of text")
local joins = { "miter", "bevel", "none" }
-- The last run of a quad list starts one quad before the end of its arrays.
local longLine = {}
for i = 0, 16385 do longLine[#longLine + 1] = i % 50; longLine[#longLine + 1] = i % 7 end

t.each("hot drawing loops", {
  { name = "filled rectangles", f = function(i) g.rectangle("fill", i % 50, 10, 20, 20) end },
  { name = "rounded rectangles", f = function(i) g.rectangle("fill", i % 50, 10, 20, 20, 3) end },
  { name = "filled circles", f = function(i) g.circle("fill", 30, i % 50, 20, 32) end },
  { name = "filled circles, few points", f = function(i) g.circle("fill", 30, i % 50, 3, 3) end },
  { name = "arcs", f = function(i) g.arc("fill", 30, i % 50, 9, 0, 1) end },
  { name = "triangles", f = function(i) g.polygon("fill", 0, 0, i % 50, 10, 5, 5) end },
  { name = "points", f = function(i) g.points(i % 50, 3); g.points({ { 1, 2, 255, 0, 0 } }) end },
  { name = "images", f = function(i) g.draw(image, i % 50, 3) end },
  { name = "canvases, rotated", f = function(i) g.draw(canvas, i % 50, 3, 0.5, 2) end },
  { name = "texts", f = function(i) g.draw(text, i % 50, 3) end },
  { name = "texts, scaled, changed now and then", f = function(i)
      if i % 700 == 0 then text:add("more " .. i, 0, i % 40) end
      g.draw(text, i % 50, 3, 0, 2)
    end },
  { name = "short lines of every join and style", f = function(i)
      g.setLineJoin(joins[i % 3 + 1]); g.setLineStyle(i % 2 == 0 and "smooth" or "rough")
      if i % 4 < 2 then g.line(0, 0, i % 50, 10) else g.line({ 0, 0, i % 50, 10, 5, 5 }) end
    end },
  { name = "lines of 16385 segments without joins", n = 6, f = function(i)
      g.setLineJoin("none"); g.setLineStyle(i % 2 == 0 and "smooth" or "rough")
      g.line(longLine)
    end },
}, function(row)
  for i = 1, row.n or 5000 do
    row.f(i)
    if i % 1000 == 0 then collectgarbage() end
  end
  t.ok(true, row.name .. " ended")
end)

return t.done()
