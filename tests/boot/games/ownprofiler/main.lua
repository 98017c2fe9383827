-- A game that brings its own profiler.lua gets it, not the runtime's.
local t = require("vtest")
t.case("the game's own profiler module wins", function()
  t.eq(require("profiler").own, true)
end)
voze.event.quit(t.done() > 0 and 1 or 0)
