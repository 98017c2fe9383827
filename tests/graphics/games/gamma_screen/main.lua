-- Gamma-correct drawing reads back from the screen as a window's sRGB
-- surface stores it, also when the screen is an offscreen surface.
local t = require("vtest")
local probe = require("tintprobe")

local frame = 0

function voze.load()
  probe.load()
end

function voze.draw()
  frame = frame + 1
  voze.graphics.clear(128, 128, 128, 255)
  probe.draw()
  if frame == 2 then
    local shot = voze.graphics.newScreenshot()
    t.each("pixels keep the colours the game gave", {
      { name = "cleared", x = probe.outside.x, y = probe.outside.y, want = { 128, 128, 128 } },
      { name = "tinted image", x = probe.inside.x, y = probe.inside.y, want = probe.tint },
    }, function(row)
      local r, g, b = shot:getPixel(row.x, row.y)
      for i, v in ipairs({ r, g, b }) do
        t.near(v, row.want[i], 3, "channel " .. i)
      end
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
