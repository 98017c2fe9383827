local t = require("vtest")

local frame = 0
local slowDelta

function voze.load()
  t.case("before a second has passed", function()
    -- A loaded machine can take a second to get here; then there is nothing to see.
    if voze.timer.getDelta() > 0.9 then return t.skip("start-up took about a second") end
    t.eq(voze.timer.getFPS(), 0)
    t.eq(voze.timer.getAverageDelta(), 0)
  end)

  t.each("sleep of nothing returns at once", { { s = 0 }, { s = -1 }, { s = 0 / 0 } }, function(row)
    local t0 = voze.timer.getTime()
    voze.timer.sleep(row.s)
    -- Generous for a loaded machine; a real sleep of NaN or -1 would be far longer.
    t.ok(voze.timer.getTime() - t0 < 0.05)
  end)

  t.case("sleep waits and the clock is monotonic", function()
    local t0 = voze.timer.getTime()
    voze.timer.sleep(0.02)
    local t1 = voze.timer.getTime()
    t.ok(t1 - t0 >= 0.019, tostring(t1 - t0))
    t.ok(t1 - t0 < 0.5)
  end)
end

function voze.update(dt)
  frame = frame + 1
  if frame == 2 then
    voze.timer.sleep(0.1)
  elseif frame == 3 then
    slowDelta = dt
  elseif frame == 4 then
    t.case("a slow frame shows in the next delta", function()
      t.ok(slowDelta >= 0.099 and slowDelta < 1, tostring(slowDelta))
      t.eq(voze.timer.getDelta(), dt)
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
