-- A world whose last proxy is released inside its own callbacks goes once
-- the call that ran them returns, not under Box2D's feet.
local t = require("vtest")

local function release(o)
  getmetatable(o).__gc(o)
end

local function newPair()
  local world = voze.physics.newWorld(0, 0)
  local a = voze.physics.newBody(world, 0, 0, "dynamic")
  voze.physics.newFixture(a, voze.physics.newCircleShape(10))
  local b = voze.physics.newBody(world, 5, 0, "dynamic")
  voze.physics.newFixture(b, voze.physics.newCircleShape(10))
  return world
end

function voze.load()
  t.case("released in a contact callback", function()
    local world = newPair()
    local calls = 0
    world:setCallbacks(function()
      calls = calls + 1
      release(world)
      collectgarbage()
    end)
    world:update(1 / 60)
    t.ok(calls >= 1)
    t.raises(function() world:update(1 / 60) end, "Cannot use object after it has been released.")
  end)
  t.case("released in a query and a ray cast", function()
    local queried, cast = false, false
    local world = newPair()
    world:queryBoundingBox(-50, -50, 50, 50, function()
      queried = true
      release(world)
      collectgarbage()
      return true
    end)
    world = newPair()
    world:rayCast(-50, 0, 50, 0, function()
      cast = true
      release(world)
      collectgarbage()
      return 1
    end)
    t.ok(queried and cast, "both callbacks ran")
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
