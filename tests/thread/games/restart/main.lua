-- First run: leaves values on a named channel and a worker blocked on
-- another, then restarts. Second run: nothing of the first is left, and the
-- blocked worker did not keep the process from restarting.
local t = require("vtest")

local second = voze.filesystem.getInfo and voze.filesystem.getInfo("ran") or voze.filesystem.exists("ran")

function voze.load()
  if not second then
    assert(voze.filesystem.write("ran", "1"))
    voze.thread.getChannel("carry"):push("from the first run")
    voze.thread.getChannel("mainonly"):push("pushed by the game itself")
    local th = voze.thread.newThread([[
      local ok, err = pcall(function() return voze.thread.getChannel("jobs"):demand() end)
      voze.thread.getChannel("report"):push(tostring(err))
    ]])
    th:start()
    _G.firstRunGlobal = true
  else
    voze.filesystem.remove("ran")
    t.case("a restart starts from a fresh state", function()
      t.eq(_G.firstRunGlobal, nil)
    end)
    t.case("named channels of the old run are empty", function()
      t.eq(voze.thread.getChannel("carry"):getCount(), 0)
      t.eq(voze.thread.getChannel("jobs"):getCount(), 0)
      t.eq(voze.thread.getChannel("mainonly"):getCount(), 0)
    end)
    if t.done() == 0 then print("second run clean") end
  end
end

function voze.update()
  if not second then
    voze.event.quit("restart")
  else
    voze.event.quit(select(2, t.counts()) > 0 and 1 or 0)
  end
end
