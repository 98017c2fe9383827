-- Runs under --frames 3: load once, three updates, then the queued quit.
local t = require("vtest")

local loads, updates = 0, 0
local loadArg

function voze.load(a)
  loads = loads + 1
  loadArg = a
end

function voze.update(dt)
  updates = updates + 1
  t.case("update gets a number dt", function()
    t.eq(type(dt), "number")
    t.ok(dt >= 0)
  end)
end

local finished = false
function voze.quit()
  if finished then return false end
  finished = true
  t.case("load ran once with arg", function()
    t.eq(loads, 1)
    t.eq(loadArg, arg)
    t.eq(arg[-1], "embedded boot.lua")
    t.eq(type(arg[-2]), "string")
    t.eq(voze._exe, true)
  end)
  t.case("three frames ran", function() t.eq(updates, 3) end)
  t.case("modules loaded", function()
    t.ok(voze.event and voze.timer and voze.filesystem)
    t.ok(voze.handlers)
  end)
  -- Cancel this quit and end with the result.
  voze.event.quit(t.done() > 0 and 1 or 0)
  return true
end
