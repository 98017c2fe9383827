-- ImageData cases run both with the JIT compiler on and off; the two method
-- sets must behave the same.
return function(jitOn)
local t = require("vtest")
require("voze")
local image = require("voze.image")

t.case("the expected method set is installed", function()
  local d = image.newImageData(1, 1)
  local what = jitOn and "Lua" or "C"
  for _, name in ipairs({ "getPixel", "setPixel", "getWidth", "getHeight", "getDimensions",
                          "_mapPixelUnsafe" }) do
    t.eq(debug.getinfo(d[name], "S").what, what, name)
  end
  -- Always the engine's: it holds the lock around a call from C, which
  -- refuses a coroutine's yield.
  t.eq(debug.getinfo(d._performAtomic, "S").what, "C", "_performAtomic")
  t.eq(debug.getinfo(d.mapPixel, "S").what, "Lua", "mapPixel")
end)

t.each("newImageData sizes", {
  { name = "plain", w = 3, h = 2, size = 24 },
  { name = "truncated", w = 2.9, h = 3.99, dims = { 2, 3 }, size = 24 },
  { name = "zero width", w = 0, h = 10, err = "Invalid image size." },
  { name = "negative", w = 5, h = -1, err = "Invalid image size." },
  { name = "below one", w = 0.5, h = 5, err = "Invalid image size." },
  { name = "too large", w = 50000, h = 50000, err = "too large" },
  { name = "absurd", w = 1e300, h = 1, err = "too large" },
}, function(c)
  if c.err then
    t.raises(function() image.newImageData(c.w, c.h) end, c.err)
    return
  end
  local d = image.newImageData(c.w, c.h)
  local w, h = d:getDimensions()
  t.same({ w, h }, c.dims or { c.w, c.h })
  t.eq(d:getWidth(), w)
  t.eq(d:getHeight(), h)
  t.eq(d:getSize(), c.size)
  t.eq(d:getString(), string.rep("\0", c.size), "zero-filled")
  t.eq(d:type(), "ImageData")
  t.ok(d:typeOf("Data"))
end)

t.case("raw bytes are copied in and must match the size", function()
  local raw = string.char(1, 2, 3, 4, 5, 6, 7, 8)
  local d = image.newImageData(2, 1, raw)
  t.eq(d:getString(), raw)
  t.same({ d:getPixel(1, 0) }, { 5, 6, 7, 8 })
  t.raises(function() image.newImageData(2, 1, "abc") end,
    "The size of the raw byte string must match the ImageData's actual size in bytes.")
end)

t.case("a non-number, non-file first argument is a type error", function()
  t.raises(function() image.newImageData({}) end)
  t.raises(function() image.newImageData(true) end)
end)

t.each("setPixel and getPixel", {
  { name = "rgba", args = { 10, 20, 30, 40 }, want = { 10, 20, 30, 40 } },
  { name = "alpha defaults to 255", args = { 1, 2, 3 }, want = { 1, 2, 3, 255 } },
  { name = "table form", args = { { 9, 8, 7, 6 } }, want = { 9, 8, 7, 6 } },
  { name = "table without alpha", args = { { 9, 8, 7 } }, want = { 9, 8, 7, 255 } },
  { name = "low 8 bits", args = { 256, -1, 511, 257 }, want = { 0, 255, 255, 1 } },
  { name = "fractions truncate", args = { 1.7, 2.2, 254.9 }, want = { 1, 2, 254, 255 } },
}, function(c)
  local d = image.newImageData(3, 2)
  d:setPixel(2, 1, unpack(c.args))
  t.same({ d:getPixel(2, 1) }, c.want)
  t.same({ d:getPixel(0, 0) }, { 0, 0, 0, 0 }, "neighbours untouched")
end)

t.case("fractional coordinates address the pixel they fall in", function()
  local d = image.newImageData(3, 2)
  d:setPixel(1.5, 1.99, 7, 7, 7)
  t.same({ d:getPixel(1, 1) }, { 7, 7, 7, 255 })
  t.same({ d:getPixel(1.2, 1.7) }, { 7, 7, 7, 255 })
end)

t.each("out-of-range pixels", {
  { x = -1, y = 0 }, { x = 0, y = -1 }, { x = 3, y = 0 }, { x = 0, y = 2 },
  { x = 1e20, y = 0 }, { x = -1e20, y = 0 }, { x = 0 / 0, y = 0 }, { x = 2 ^ 31, y = 0 },
}, function(c)
  local d = image.newImageData(3, 2)
  t.raises(function() d:getPixel(c.x, c.y) end, "Attempt to get out-of-range pixel!")
  t.raises(function() d:setPixel(c.x, c.y, 1, 2, 3) end, "Attempt to set out-of-range pixel!")
end)

t.case("bad arguments to the accessors", function()
  local d = image.newImageData(3, 2)
  t.raises(function() d:getPixel({}, 0) end)
  t.raises(function() d:getPixel(0) end)
  t.raises(function() d:setPixel(0, 0, "red", 0, 0) end, "bad red color component argument to ImageData:setPixel")
  t.raises(function() d:setPixel(0, 0, 1, nil, 0) end, "bad green color component")
  t.raises(function() d:setPixel(0, 0, { 1, 2 }) end, "bad blue color component")
  t.raises(function() d:setPixel(0, 0, 1, 2, 3, "x") end, "bad alpha color component")
  t.raises(function() d.getPixel(image.newImageData, 0, 0) end)
  t.raises(function() d.getWidth({}) end)
end)

t.case("mapPixel visits every pixel in rows", function()
  local d = image.newImageData(4, 3)
  local seen = {}
  d:mapPixel(function(x, y, r, g, b, a)
    seen[#seen + 1] = x .. "," .. y
    t.same({ r, g, b, a }, { 0, 0, 0, 0 })
    return x * 10, y * 10, 5, 200
  end)
  t.eq(#seen, 12)
  t.eq(seen[1], "0,0")
  t.eq(seen[2], "1,0")
  t.eq(seen[5], "0,1")
  t.same({ d:getPixel(3, 2) }, { 30, 20, 5, 200 })
end)

t.case("mapPixel on a sub-rectangle leaves the rest alone", function()
  local d = image.newImageData(5, 4)
  d:mapPixel(function(x, y) return 1, 2, 3 end, 1, 2, 3, 1)
  for y = 0, 3 do
    for x = 0, 4 do
      local inRect = y == 2 and x >= 1 and x <= 3
      t.same({ d:getPixel(x, y) }, inRect and { 1, 2, 3, 255 } or { 0, 0, 0, 0 }, x .. "," .. y)
    end
  end
end)

t.case("mapPixel: three results mean opaque, nil alpha too", function()
  local d = image.newImageData(2, 1)
  d:mapPixel(function(x) if x == 0 then return 1, 2, 3 end return 4, 5, 6, nil end)
  t.same({ d:getPixel(0, 0) }, { 1, 2, 3, 255 })
  t.same({ d:getPixel(1, 0) }, { 4, 5, 6, 255 })
end)

t.each("mapPixel errors", {
  { name = "not a function", args = { 5 }, err = "bad argument #1 to ImageData:mapPixel (expected function)" },
  { name = "x not a number", args = { function() end, "a" }, err = "bad argument #2 to ImageData:mapPixel" },
  { name = "h not a number", args = { function() end, 0, 0, 1, {} }, err = "bad argument #5 to ImageData:mapPixel" },
  { name = "rect past the edge", args = { function() end, 1, 0, 4, 1 }, err = "Invalid rectangle dimensions" },
  { name = "rect before the edge", args = { function() end, -1, 0, 2, 1 }, err = "Invalid rectangle dimensions" },
  { name = "string result", args = { function() return "x", 0, 0 end }, err = "bad return value #1 (number expected, got string)" },
  { name = "missing blue", args = { function() return 1, 2 end }, err = "bad return value #3 (number expected, got nil)" },
  { name = "table alpha", args = { function() return 1, 2, 3, {} end }, err = "bad return value #4 (number expected, got table)" },
  { name = "error inside", args = { function() error("inner failure") end }, err = "inner failure" },
}, function(c)
  local d = image.newImageData(4, 3)
  t.raises(function() d:mapPixel(unpack(c.args)) end, c.err)
  -- The image is still usable afterwards.
  d:setPixel(0, 0, 1, 1, 1)
  t.same({ d:getPixel(0, 0) }, { 1, 1, 1, 255 })
end)

t.case("mapPixel may read the image it maps", function()
  local d = image.newImageData(3, 1)
  d:setPixel(2, 0, 90, 0, 0)
  d:mapPixel(function(x, y, r, g, b, a)
    local r2 = d:getPixel(2, 0)
    return r2 + x, g, b, a
  end)
  t.same({ d:getPixel(0, 0) }, { 90, 0, 0, 0 })
  t.same({ d:getPixel(1, 0) }, { 91, 0, 0, 0 })
end)

t.case("_performAtomic returns the function's results", function()
  local d = image.newImageData(1, 1)
  t.same({ d:_performAtomic(function(a, b) return a + b, "x" end, 2, 3) }, { 5, "x" })
  t.raises(function() d:_performAtomic(function() error("inside") end) end, "inside")
end)

t.case("paste with defaults and with clipping", function()
  local dst = image.newImageData(4, 4)
  local src = image.newImageData(2, 2)
  src:mapPixel(function(x, y) return 10 + x, 20 + y, 0, 255 end)
  dst:paste(src, 1, 1)
  t.same({ dst:getPixel(1, 1) }, { 10, 20, 0, 255 })
  t.same({ dst:getPixel(2, 2) }, { 11, 21, 0, 255 })
  t.same({ dst:getPixel(0, 0) }, { 0, 0, 0, 0 })
  dst:paste(src, -1, 3, 0, 0, 2, 2)
  t.same({ dst:getPixel(0, 3) }, { 11, 20, 0, 255 })
  dst:paste(dst, 0, 0, 1, 1, 2, 2)
  t.same({ dst:getPixel(0, 0) }, { 10, 20, 0, 255 })
  t.raises(function() dst:paste({}, 0, 0) end)
end)

t.case("the pixel loop sees writes made through every method", function()
  local d = image.newImageData(8, 8)
  for y = 0, 7 do
    for x = 0, 7 do d:setPixel(x, y, x, y, x + y) end
  end
  local sum = 0
  d:mapPixel(function(x, y, r, g, b, a) sum = sum + r + g + b; return r, g, b, a end)
  t.eq(sum, 2 * (8 * 28 * 2))
  local copy = image.newImageData(8, 8, d:getString())
  t.same({ copy:getPixel(7, 6) }, { 7, 6, 13, 255 })
end)

return t.done()
end
