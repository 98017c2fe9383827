-- Shared by the graphics tests: opens a small headless window and reads
-- pixels back.
local H = {}

H.window = require("voze.window")
H.graphics = require("voze.graphics")

-- Pixel checks read the screen back as ImageData: without voze.image these
-- tests must fail, not pass by checking nothing.
H.image = require("voze.image")

function H.open(w, h, settings)
  assert(H.window.setMode(w or 64, h or 64, settings), "setMode failed")
  return H.graphics
end

function H.isES2()
  local _, version = H.graphics.getRendererInfo()
  return version:match("^OpenGL ES 2") ~= nil
end

function H.isGLES()
  return (H.graphics.getRendererInfo()) == "OpenGL ES"
end

-- The screen as an ImageData, row 0 at the top.
function H.shot(copyAlpha)
  return H.graphics.newScreenshot(copyAlpha)
end

function H.px(img, x, y)
  local r, g, b, a = img:getPixel(x, y)
  return { r, g, b, a }
end

-- Compares a pixel with an expected colour, +-tol (2) per channel.
function H.pixelIs(t, img, x, y, want, tol, msg)
  tol = tol or 2
  local got = H.px(img, x, y)
  local close = true
  for i = 1, #want do
    if math.abs(got[i] - want[i]) > tol then close = false end
  end
  return t.ok(close, (msg or "") .. " pixel " .. x .. "," .. y .. ": expected "
    .. table.concat(want, ",") .. " +- " .. tol .. ", got " .. table.concat(got, ","))
end

-- Bounding box of the pixels for which pred(r, g, b, a) holds, or nil.
function H.bbox(img, pred)
  local w, h = img:getDimensions()
  local x0, y0, x1, y1
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      if pred(img:getPixel(x, y)) then
        x0 = math.min(x0 or x, x); y0 = math.min(y0 or y, y)
        x1 = math.max(x1 or x, x); y1 = math.max(y1 or y, y)
      end
    end
  end
  if not x0 then return nil end
  return { x0, y0, x1, y1 }
end

-- A w x h image of one colour (needs voze.image).
function H.solidImage(w, h, r, g, b, a)
  local d = H.image.newImageData(w, h)
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      d:setPixel(x, y, r, g, b, a or 255)
    end
  end
  return d
end

-- A w x h canvas filled with one colour: the simplest thing to draw.
function H.block(w, h, r, g, b, a)
  local c = H.graphics.newCanvas(w, h)
  c:renderTo(function() H.graphics.clear(r, g, b, a or 255) end)
  return c
end

-- Runs draw() on the canvas, cleared to opaque black, from the default state;
-- returns the canvas pixels.
function H.renderOn(canvas, draw)
  local g = H.graphics
  g.reset()
  g.origin()
  g.setCanvas(canvas)
  g.clear(0, 0, 0, 255)
  draw()
  g.setCanvas()
  return canvas:newImageData()
end

-- An image font 4 px high from a list of { character, width, lit }: each
-- glyph is its width of white (lit) or transparent columns, the glyphs
-- separated by magenta columns.
function H.imageFont(glyphs, extraspacing)
  local SEP = { 255, 0, 255, 255 }
  local w, chars = 1, {}
  for _, gl in ipairs(glyphs) do
    w = w + gl[2] + 1
    chars[#chars + 1] = gl[1]
  end
  local d = H.image.newImageData(w, 4)
  local x = 0
  local function col(c) for y = 0, 3 do d:setPixel(x, y, unpack(c)) end x = x + 1 end
  col(SEP)
  for _, gl in ipairs(glyphs) do
    for _ = 1, gl[2] do col(gl[3] and { 255, 255, 255, 255 } or { 0, 0, 0, 0 }) end
    col(SEP)
  end
  return H.graphics.newImageFont(d, table.concat(chars), extraspacing)
end

-- The columns of row y (of a fresh screenshot) whose pixels are lit, as a
-- string of '#' and '.'.
function H.litRow(y, w)
  local img = H.shot()
  local s = {}
  for x = 0, (w or 16) - 1 do
    local r, gg, b = img:getPixel(x, y)
    s[#s + 1] = (r + gg + b > 300) and "#" or "."
  end
  return table.concat(s)
end

-- Pixel-reading files used to call this to skip themselves without
-- voze.image; the module is now required when this file loads, so there is
-- nothing left to check.
function H.needImage() end

return H
