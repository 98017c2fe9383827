-- Thousands of headless frames must not grow memory: an image made, drawn
-- and dropped every frame is freed once the frame is presented.
local t = require("vtest")

local data
local frame = 0
local rssAt = {}

local function residentKiB()
  local f = io.open("/proc/self/status")
  if not f then return nil end
  for line in f:lines() do
    local kib = line:match("^VmRSS:%s*(%d+)")
    if kib then f:close() return tonumber(kib) end
  end
  f:close()
end

function voze.load()
  data = voze.image.newImageData(256, 256)
end

function voze.draw()
  frame = frame + 1
  local img = voze.graphics.newImage(data)
  voze.graphics.draw(img, 0, 0)
  img = nil
  collectgarbage()
  if frame == 100 or frame == 400 then rssAt[frame] = residentKiB() end
  if frame == 400 then
    t.case("resident memory stays flat over 300 frames of image churn", function()
      if not rssAt[100] then return t.skip("no /proc here") end
      -- Each frame releases 256 KiB of texture; 300 frames kept would be 75 MiB.
      local grown = rssAt[400] - rssAt[100]
      t.ok(grown < 16 * 1024, "grew by " .. grown .. " KiB")
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
