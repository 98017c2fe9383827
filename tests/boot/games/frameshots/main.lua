-- Every frame has its own background colour; the --screenshot-at files the
-- command line asks for must hold the colours of their frames. The game reads
-- them back once they are written (a frame is written as it is presented).
local t = require("vtest")
local automation = require("voze.automation")
local shot = require("screenshot")

local function colour(frame)
  return frame * 40, 100, 255 - frame * 40
end

-- The --screenshot-at values: frame and file.
local shots = {}
for i = 1, #arg do
  if arg[i] == "--screenshot-at" then
    local frame, file = string.match(arg[i + 1], "^(%d+):(.+)$")
    table.insert(shots, { frame = tonumber(frame), file = file })
  end
end

function voze.update()
  local frame = automation.getFrame()
  voze.graphics.setBackgroundColor(colour(frame))
  if frame < 6 then
    return
  end
  t.case("the frames asked for were given", function()
    t.ok(#shots >= 3, "the test passes three or more --screenshot-at")
  end)
  for _, s in ipairs(shots) do
    if s.frame < frame then
      t.case("frame " .. s.frame .. " in " .. s.file, function()
        local img = shot.load(s.file)
        local r, g, b = img:getPixel(10, 10)
        t.same({ r, g, b }, { colour(s.frame) })
        t.same({ img:getDimensions() }, { 320, 200 })
      end)
    end
  end
  voze.event.quit(t.done() > 0 and 1 or 0)
end
