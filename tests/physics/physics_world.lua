-- voze.physics: the module, worlds, stepping, queries and ray casts.
local t = require("vtest")
local physics = require("voze.physics")

local function box(world, x, y, w, h, kind)
  local b = physics.newBody(world, x, y, kind or "dynamic")
  local f = physics.newFixture(b, physics.newRectangleShape(w, h))
  return b, f
end

t.case("meter", function()
  t.eq(physics.getMeter(), 30)
  t.raises(function() physics.setMeter(0) end, "Physics error: invalid meter")
  t.raises(function() physics.setMeter(-5) end, "Physics error: invalid meter")
  physics.setMeter(64.9)
  t.eq(physics.getMeter(), 64)
  local w = physics.newWorld(0, 9.81 * 64)
  local gx, gy = w:getGravity()
  t.near(gy, 9.81 * 64, 1e-3)
  -- Box2D holds 9.81: a body falls 9.81 m/s after one second.
  local b = physics.newBody(w, 0, 0, "dynamic")
  physics.newFixture(b, physics.newCircleShape(5))
  for _ = 1, 60 do w:update(1 / 60) end
  local _, vy = b:getLinearVelocity()
  t.near(vy / 64, 9.81, 1e-3)
  physics.setMeter(30)
end)

t.case("a new world counts no bodies", function()
  local w = physics.newWorld()
  t.eq(w:getBodyCount(), 0)
  t.eq(#w:getBodyList(), 0)
  t.eq(w:getJointCount(), 0)
  t.eq(w:getContactCount(), 0)
  t.same({ w:getGravity() }, { 0, 0 })
  t.eq(w:isSleepingAllowed(), true)
  t.eq(physics.newWorld(0, 0, false):isSleepingAllowed(), false)
  t.eq(w:isLocked(), false)
end)

t.case("free fall follows the closed form", function()
  local g = 10 * 30
  local w = physics.newWorld(0, g)
  local b = physics.newBody(w, 100, 50, "dynamic")
  physics.newFixture(b, physics.newCircleShape(4))
  local dt = 1 / 60
  for n = 1, 90 do
    w:update(dt)
    -- Box2D integrates velocity first: v_n = n g dt, y_n = g dt^2 n (n + 1) / 2.
    if n % 30 == 0 then
      local x, y = b:getPosition()
      t.near(x, 100, 1e-4)
      t.near(y, 50 + g * dt * dt * n * (n + 1) / 2, 1e-2, "y after " .. n .. " steps")
      local _, vy = b:getLinearVelocity()
      t.near(vy, g * dt * n, 1e-2)
    end
  end
  -- And it is within a step of the continuous law 1/2 g t^2.
  local _, y = b:getPosition()
  t.near(y - 50, 0.5 * g * 1.5 * 1.5, g * 1.5 * dt)
end)

t.case("gravity, sleeping and the origin", function()
  local w = physics.newWorld(0, 0)
  w:setGravity(3, 4)
  t.same({ w:getGravity() }, { 3, 4 })
  w:setSleepingAllowed(false)
  t.eq(w:isSleepingAllowed(), false)
  local b = physics.newBody(w, 100, 200, "dynamic")
  w:translateOrigin(30, 60)
  local x, y = b:getPosition()
  t.near(x, 70, 1e-4)
  t.near(y, 140, 1e-4)
end)

t.case("lists", function()
  local w = physics.newWorld(0, 300)
  local ground = box(w, 0, 100, 400, 20, "static")
  local a = box(w, 0, 80, 20, 20)
  local b = box(w, 50, 80, 20, 20)
  physics.newDistanceJoint(a, b, 0, 80, 50, 80)
  for _ = 1, 10 do w:update(1 / 60) end
  local bodies = w:getBodyList()
  t.eq(#bodies, 3)
  local seen = {}
  for _, body in ipairs(bodies) do seen[body] = true end
  t.ok(seen[ground] and seen[a] and seen[b])
  local joints = w:getJointList()
  t.eq(#joints, 1)
  t.eq(joints[1]:type(), "DistanceJoint")
  local contacts = w:getContactList()
  t.eq(#contacts, w:getContactCount())
  t.ok(#contacts >= 2)
  -- The same Contact object each time it is listed.
  t.ok(rawequal(w:getContactList()[1], contacts[1]))
  t.eq(contacts[1]:type(), "Contact")
end)

t.case("queryBoundingBox", function()
  local w = physics.newWorld()
  local _, f1 = box(w, 0, 0, 10, 10)
  local _, f2 = box(w, 100, 0, 10, 10)
  box(w, 500, 500, 10, 10)
  local found = {}
  w:queryBoundingBox(-20, -20, 120, 20, function(f) found[#found + 1] = f; return true end)
  t.eq(#found, 2)
  local set = { [found[1]] = true, [found[2]] = true }
  t.ok(set[f1] and set[f2])
  -- A false result stops the query.
  local calls = 0
  w:queryBoundingBox(-20, -20, 120, 20, function() calls = calls + 1; return false end)
  t.eq(calls, 1)
  -- Corners in any order.
  calls = 0
  w:queryBoundingBox(120, 20, -20, -20, function() calls = calls + 1; return true end)
  t.eq(calls, 2)
end)

t.case("rayCast", function()
  local w = physics.newWorld()
  local _, near = box(w, 100, 0, 20, 20)
  local _, far = box(w, 200, 0, 20, 20)
  local hits = {}
  w:rayCast(0, 0, 300, 0, function(f, x, y, xn, yn, fraction)
    hits[#hits + 1] = { f = f, x = x, y = y, xn = xn, yn = yn, fraction = fraction }
    return 1
  end)
  t.eq(#hits, 2)
  table.sort(hits, function(a, b) return a.fraction < b.fraction end)
  t.ok(hits[1].f == near and hits[2].f == far)
  t.near(hits[1].x, 90, 1e-3)
  t.near(hits[1].y, 0, 1e-3)
  t.near(hits[1].xn, -1, 1e-6)
  t.near(hits[1].fraction, 90 / 300, 1e-5)
  -- Returning the fraction clips the ray to the closest hit.
  local last
  w:rayCast(0, 0, 300, 0, function(f, x, y, xn, yn, fraction) last = f; return fraction end)
  t.ok(last == near)
  t.raises(function() w:rayCast(0, 0, 300, 0, function() return "yes" end) end,
    "Raycast callback didn't return a number!")
  t.eq(w:isLocked(), false)
  -- A ray of no length hits nothing (Box2D would abort on it).
  local calls = 0
  w:rayCast(100, 0, 100, 0, function() calls = calls + 1; return 1 end)
  t.eq(calls, 0)
end)

t.case("getDistance", function()
  local w = physics.newWorld()
  local a = physics.newBody(w, 0, 0)
  local fa = physics.newFixture(a, physics.newCircleShape(10))
  local b = physics.newBody(w, 100, 0)
  local fb = physics.newFixture(b, physics.newCircleShape(20))
  local d, x1, y1, x2, y2 = physics.getDistance(fa, fb)
  t.near(d, 70, 1e-3)
  t.near(x1, 10, 1e-3)
  t.near(y1, 0, 1e-3)
  t.near(x2, 80, 1e-3)
  t.near(y2, 0, 1e-3)
end)

t.case("destroyed world", function()
  local w = physics.newWorld()
  local b = physics.newBody(w, 0, 0, "dynamic")
  local f = physics.newFixture(b, physics.newCircleShape(5))
  w:destroy()
  t.eq(w:isDestroyed(), true)
  t.eq(b:isDestroyed(), true)
  t.eq(f:isDestroyed(), true)
  t.raises(function() w:update(1 / 60) end, "Attempt to use destroyed world.")
  t.raises(function() w:getBodyCount() end, "Attempt to use destroyed world.")
  t.raises(function() w:destroy() end, "Attempt to use destroyed world.")
  t.raises(function() b:getPosition() end, "Attempt to use destroyed body.")
  t.raises(function() f:getBody() end, "Attempt to use destroyed fixture.")
  t.raises(function() physics.newBody(w) end, "Attempt to use destroyed world.")
end)

t.case("non-finite numbers are refused", function()
  local w = physics.newWorld()
  local b = physics.newBody(w, 0, 0, "dynamic")
  t.raises(function() physics.newWorld(0 / 0, 0) end, "finite number expected")
  t.raises(function() w:update(math.huge) end, "finite number expected")
  t.raises(function() b:setPosition(0 / 0, 0) end, "finite number expected")
  t.raises(function() b:setLinearVelocity(math.huge, 0) end, "finite number expected")
  t.raises(function() physics.newCircleShape(0 / 0) end, "finite number expected")
end)

t.case("objects print their type", function()
  local w = physics.newWorld()
  t.ok(tostring(w):find("^World: "))
  t.eq(w:type(), "World")
  t.ok(w:typeOf("World"))
  local s = physics.newCircleShape(3)
  t.ok(s:typeOf("Shape") and s:typeOf("CircleShape") and not s:typeOf("PolygonShape"))
end)

-- Time steps the solver cannot take are refused or neutralised before Box2D:
-- they used to end in an assertion inside a half-done step (an abort before
-- the bridge, a Lua error that left the world broken after it).
t.each("extreme time steps with awake bodies touching", {
  { name = "subnormal then normal", 1e-40, 1 / 60, 1 / 60 },
  { name = "tiny then 3.4e38 times longer", 1e-37, 100, 1 / 60 },
  { name = "smallest normal float then a second", 1.2e-38, 1, 1 },
  { name = "a nanosecond then a day", 1e-9, 86400 / 1e6, 1 / 60 },
  { name = "negative and zero steps", -1, 0, -1e-40, 1 / 60 },
}, function(row)
  local world = physics.newWorld(0, 9.81 * 30)
  local ground = physics.newBody(world, 0, 100, "static")
  physics.newFixture(ground, physics.newRectangleShape(400, 20))
  local bodies = {}
  for i = 1, 4 do
    bodies[i] = physics.newBody(world, (i - 2) * 15, 82, "dynamic")
    physics.newFixture(bodies[i], physics.newRectangleShape(16, 16), 1)
  end
  world:update(1 / 60)
  for _, dt in ipairs(row) do
    world:update(dt)
  end
  for _, b in ipairs(bodies) do
    local x, y = b:getPosition()
    t.ok(x == x and y == y and math.abs(x) < 1e6 and math.abs(y) < 1e6, "position stays a number: " .. x .. ", " .. y)
  end
  t.ok(world:getContactCount() > 0, "still touching")
end)

t.each("time steps refused with a clear error", {
  { name = "not a number", 0 / 0, "finite number expected" },
  { name = "infinite", 1 / 0, "finite number expected" },
  { name = "gravity times step out of range", 1e30, "Physics error: time step of 1e+30 s is too long for a gravity of" },
}, function(row)
  local world = physics.newWorld(0, 9.81 * 30)
  t.raises(function() world:update(row[1]) end, row[2])
  world:update(1 / 60) -- the world still steps
end)


return t.done()
