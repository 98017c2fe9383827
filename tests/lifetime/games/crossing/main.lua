-- Physics objects hold references into the Lua state that made their world
-- and live in a world stepped on its thread: they never reach another state.
-- Everything else (a shape of its own included) still crosses.
local t = require("vtest")

local world = voze.physics.newWorld(0, 0)
local a = voze.physics.newBody(world, 0, 0, "dynamic")
local fa = voze.physics.newFixture(a, voze.physics.newCircleShape(10))
local b = voze.physics.newBody(world, 5, 0, "dynamic")
voze.physics.newFixture(b, voze.physics.newCircleShape(10))
-- Joined bodies do not collide; a third one touches the first.
local c = voze.physics.newBody(world, 0, 200, "dynamic")
voze.physics.newFixture(c, voze.physics.newCircleShape(10))
local joint = voze.physics.newDistanceJoint(b, c, 5, 0, 0, 200)
world:update(1 / 60)
local contact = world:getContactList()[1]

local refused = {
  { name = "World", value = world },
  { name = "Body", value = a },
  { name = "Fixture", value = fa },
  { name = "Joint", value = joint },
  { name = "Contact", value = contact },
  { name = "Shape taken from a Fixture", value = fa:getShape() },
  { name = "Body", value = { nested = { a } } },
}

function voze.load()
  local ch = voze.thread.newChannel()
  t.ok(contact ~= nil, "the bodies touch")

  t.each("pushed on a channel", refused, function(row)
    t.raises(function() ch:push(row.value) end, "A " .. row.name .. " cannot be sent to another thread")
    t.eq(ch:getCount(), 0)
  end)
  t.each("given to a thread", refused, function(row)
    local th = voze.thread.newThread("local v = ...\n")
    t.raises(function() th:start(1, row.value) end, "A " .. row.name .. " cannot be sent to another thread")
    t.eq(th:isRunning(), false)
  end)

  t.case("a shape of its own crosses", function()
    ch:push(voze.physics.newCircleShape(3))
    t.eq(ch:pop():getRadius(), 3)
  end)

  t.case("the game's own events may carry physics objects", function()
    voze.event.push("mine", a, { fa })
    for name, v, tbl in voze.event.poll() do
      if name == "mine" then
        t.eq(v, a)
        t.eq(tbl[1], fa)
      end
    end
  end)

  t.case("a worker's events may not", function()
    local report = voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local report = ...
      require("voze.event")
      require("voze.physics")
      local w = voze.physics.newWorld(0, 0)
      local ok, err = pcall(voze.event.push, "fromworker", voze.physics.newBody(w, 0, 0))
      report:push(tostring(err))
      ok, err = pcall(voze.event.quit, w)
      report:push(tostring(err))
    ]])
    th:start(report)
    th:wait()
    t.eq(th:getError(), nil)
    t.ok(report:pop():find("A Body cannot be sent to another thread", 1, true))
    t.ok(report:pop():find("A World cannot be sent to another thread", 1, true))
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
