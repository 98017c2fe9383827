-- Reads the screenshots of the error screen and the no-game screen (written
-- by --headless --screenshot runs) and checks what is drawn where.
local t = require("vtest")
local load = require("screenshot").load

local function near(a, b, tol)
  for i = 1, 3 do
    if math.abs(a[i] - b[i]) > (tol or 3) then return false end
  end
  return true
end

-- Pixels of the rectangle for which pred holds.
local function count(img, x0, y0, x1, y1, pred)
  local n = 0
  for y = y0, y1 - 1, 2 do
    for x = x0, x1 - 1, 2 do
      if pred({ img:getPixel(x, y) }) then n = n + 1 end
    end
  end
  return n
end

t.case("error screen: blue, with the message from (70, 70)", function()
  local img = load(os.getenv("VOZE_ERROR_PNG"))
  local w, h = img:getDimensions()
  t.same({ w, h }, { 800, 600 })
  local blue = { 89, 157, 220 }
  t.ok(near({ img:getPixel(5, 5) }, blue), "background")
  t.ok(near({ img:getPixel(w - 5, h - 5) }, blue), "background")
  local white = function(p) return p[1] > 200 and p[2] > 200 and p[3] > 200 end
  t.eq(count(img, 0, 0, w, 66, white), 0, "nothing above the text")
  t.eq(count(img, 0, 0, 66, h, white), 0, "nothing left of the text")
  -- "Error", the message and the traceback: several lines of text.
  t.ok(count(img, 70, 70, 200, 90, white) > 3, "the first line")
  t.ok(count(img, 70, 100, 400, 130, white) > 15, "the message")
  t.ok(count(img, 70, 130, w, h, white) > 15, "the traceback")
end)

t.case("no-game screen: mosaic and creature on the blue-green ground", function()
  local img = load(os.getenv("VOZE_NOGAME_PNG"))
  local w, h = img:getDimensions()
  t.same({ w, h }, { 800, 600 })
  -- The ground is (136, 193, 206), drawn gamma-correct: without an sRGB
  -- framebuffer (as headless) it reads back darker, so compare with a corner.
  local ground = { img:getPixel(3, 3) }
  t.ok(ground[3] > ground[2] and ground[2] > ground[1] and ground[1] > 40, "blue-green ground")
  t.ok(near({ img:getPixel(w - 3, h - 3) }, ground), "the same ground at the other corner")
  local notground = function(p) return not near(p, ground, 10) end
  -- The tiles of the two mosaic lines fill the upper half.
  t.ok(count(img, 0, math.floor(h * 0.1), w, math.floor(h * 0.55), notground) > 2000, "mosaic tiles")
  -- The creature sits at the bottom in the middle, with white eyes.
  t.ok(count(img, math.floor(w * 0.35), math.floor(h * 0.6), math.floor(w * 0.65), h, notground) > 3000, "creature")
  local white = function(p) return p[1] > 230 and p[2] > 230 and p[3] > 230 end
  t.ok(count(img, math.floor(w * 0.35), math.floor(h * 0.6), math.floor(w * 0.65), h, white) > 50, "its eyes")
  t.eq(count(img, 0, math.floor(h * 0.6), math.floor(w * 0.3), h, notground), 0, "nothing else at the bottom left")
end)

return t.done()
