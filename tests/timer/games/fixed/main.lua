-- Run with --fixed-dt 0.25 --frames 12.
local t = require("vtest")

local deltas, times = {}, {}

function voze.update(dt)
  table.insert(deltas, dt)
  table.insert(times, voze.timer.getTime())
end

local done = false
function voze.quit()
  if done then return false end
  done = true
  t.case("every step advances by the fixed delta", function()
    t.eq(#deltas, 12)
    for i, dt in ipairs(deltas) do t.eq(dt, 0.25, "frame " .. i) end
  end)
  t.case("getTime advances with it", function()
    for i = 2, #times do t.near(times[i] - times[i - 1], 0.25, 1e-12) end
  end)
  t.case("frame rate and average delta from the virtual clock", function()
    t.eq(voze.timer.getFPS(), 4)
    t.near(voze.timer.getAverageDelta(), 0.25, 1e-12)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
  return true
end
