-- A white image drawn in a known tint at a known place, for games that read
-- the screen back: the pixel at `inside` has the tint, the one at `outside`
-- the clear colour.
--
--   local probe = require("tintprobe")
--   function voze.load() probe.load() end
--   ... probe.draw(); local r, g, b = shot:getPixel(probe.inside.x, probe.inside.y)

local graphics = require("voze.graphics")
local image = require("voze.image")

local M = {
  tint = { 64, 160, 200 },
  inside = { x = 12, y = 12 },
  outside = { x = 1, y = 1 },
}

local white

-- Makes the image; call it once the graphics module runs (voze.load).
function M.load()
  local d = image.newImageData(8, 8)
  d:mapPixel(function() return 255, 255, 255, 255 end)
  white = graphics.newImage(d)
end

-- Draws it in the tint and leaves the colour white again.
function M.draw()
  graphics.setColor(M.tint[1], M.tint[2], M.tint[3], 255)
  graphics.draw(white, 10, 10)
  graphics.setColor(255, 255, 255, 255)
end

-- The image, for draws of one's own at the same place.
function M.image()
  return white
end

return M
