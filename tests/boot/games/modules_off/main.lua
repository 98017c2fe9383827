local t = require("vtest")

local updates = 0
function voze.update(dt)
  updates = updates + 1
  t.case("dt stays 0 without the timer", function() t.eq(dt, 0) end)
  if updates < 3 then return end
  t.case("switched-off modules are not loaded", function()
    t.eq(voze.timer, nil)
    t.eq(voze.thread, nil)
    t.eq(voze.window, nil)
    t.ok(voze.event ~= nil)
  end)
  t.case("without a window graphics is inactive", function()
    if voze.graphics then t.eq(voze.graphics.isActive(), false) end
  end)
  t.case("conf's identity is used", function()
    t.eq(voze.filesystem.getIdentity(), "chosen_identity")
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end

function voze.draw()
  error("draw must not run without a window")
end
