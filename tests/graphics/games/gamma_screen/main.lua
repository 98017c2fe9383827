-- Gamma-correct drawing reads back from the screen as a window's sRGB
-- surface stores it, also when the screen is an offscreen surface.
local t = require("vtest")

local frame = 0
local white

function voze.load()
  local d = voze.image.newImageData(8, 8)
  d:mapPixel(function() return 255, 255, 255, 255 end)
  white = voze.graphics.newImage(d)
end

function voze.draw()
  frame = frame + 1
  voze.graphics.clear(128, 128, 128, 255)
  voze.graphics.setColor(64, 160, 200, 255)
  voze.graphics.draw(white, 10, 10)
  voze.graphics.setColor(255, 255, 255, 255)
  if frame == 2 then
    local shot = voze.graphics.newScreenshot()
    t.each("pixels keep the colours the game gave", {
      { name = "cleared", x = 1, y = 1, want = { 128, 128, 128 } },
      { name = "tinted image", x = 12, y = 12, want = { 64, 160, 200 } },
    }, function(row)
      local r, g, b = shot:getPixel(row.x, row.y)
      for i, v in ipairs({ r, g, b }) do
        t.near(v, row.want[i], 3, "channel " .. i)
      end
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
