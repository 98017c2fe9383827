-- voze.math in a real game: the boot seeds the global generator from the
-- clock before voze.load, and the module's objects work in the main loop.
local t = require("vtest")

local seedAtLoad
function voze.load()
  seedAtLoad = { voze.math.getRandomSeed() }
end

local frames = 0
function voze.update(dt)
  frames = frames + 1
  if frames < 3 then return end

  t.case("the boot seeded the global generator with the time", function()
    local low, high = seedAtLoad[1], seedAtLoad[2]
    t.eq(high, 0)
    t.ok(math.abs(low - os.time()) < 3600, "seed " .. low .. " is the time")
  end)

  t.case("module functions and objects in a game", function()
    local v = voze.math.random(1, 6)
    t.ok(v >= 1 and v <= 6 and v == math.floor(v))
    t.eq(voze.math.noise(0), 0.5)
    local curve = voze.math.newBezierCurve(0, 0, 10, 20, 20, 0)
    t.eq(#curve:render(3) / 2, 17)
    t.eq(#voze.math.triangulate(0, 0, 1, 0, 1, 1, 0, 1), 2)
    local packed = voze.math.compress(string.rep("save data ", 100), "gzip", 9)
    t.eq(packed:getFormat(), "gzip")
    t.eq(voze.math.decompress(packed), string.rep("save data ", 100))
  end)

  voze.event.quit(t.done() > 0 and 1 or 0)
end
