-- A small physics game run by the real binary under --frames 90: boxes fall
-- on a chain floor; every other frame steps the world from a coroutine that
-- is dead by the next frame; the state closes with bodies still touching and
-- an end-contact callback set, which must not call into the dead game.
local t = require("vtest")

local world, boxes
local begins, ends, frames = 0, 0, 0

function voze.load()
  voze.physics.setMeter(32)
  world = voze.physics.newWorld(0, 9.81 * 32)
  local ground = voze.physics.newBody(world, 0, 0, "static")
  voze.physics.newFixture(ground, voze.physics.newChainShape(false, 800, 400, 400, 420, 0, 400))
  boxes = {}
  for i = 1, 10 do
    local b = voze.physics.newBody(world, 100 + i * 50, 100, "dynamic")
    voze.physics.newFixture(b, voze.physics.newRectangleShape(20, 20))
    boxes[i] = b
  end
  world:setCallbacks(function() begins = begins + 1 end, function() ends = ends + 1 end)
end

function voze.update(dt)
  frames = frames + 1
  if frames % 2 == 0 then
    coroutine.wrap(function() world:update(1 / 60) end)()
  else
    world:update(1 / 60)
  end
end

local finished = false
function voze.quit()
  if finished then return false end
  finished = true
  t.case("the boxes landed on the chain", function()
    t.eq(begins >= 10, true, "begin contacts: " .. begins)
    for _, b in ipairs(boxes) do
      local _, y = b:getPosition()
      t.ok(y > 380 and y < 420, "box at " .. y)
    end
  end)
  t.case("destroying a body outside the step reports its contacts", function()
    local before = ends
    boxes[1]:destroy()
    t.ok(ends > before)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
  return true
end
