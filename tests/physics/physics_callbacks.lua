-- World callbacks: contacts, the filter, and what may happen inside them.
local t = require("vtest")
local physics = require("voze.physics")

local DT = 1 / 60

-- A static floor at y = 100 (top edge at y = 90) and a ball above it.
local function scene(ballY)
  local w = physics.newWorld(0, 300)
  local floor = physics.newBody(w, 0, 100, "static")
  local floorFixture = physics.newFixture(floor, physics.newRectangleShape(400, 20))
  local ball = physics.newBody(w, 0, ballY or 70, "dynamic")
  local ballFixture = physics.newFixture(ball, physics.newCircleShape(10))
  return w, floor, floorFixture, ball, ballFixture
end

local function steps(w, n)
  for _ = 1, n do w:update(DT) end
end

t.case("callback order and Contact identity", function()
  local w, _, floorFixture, ball, ballFixture = scene(70)
  local log, contacts, impulses = {}, {}, {}
  local function record(name)
    return function(a, b, c, ...)
      log[#log + 1] = name
      contacts[#contacts + 1] = c
      t.ok((a == floorFixture and b == ballFixture) or (a == ballFixture and b == floorFixture))
      if name == "post" then impulses[#impulses + 1] = select("#", ...) end
    end
  end
  w:setCallbacks(record("begin"), record("end"), record("pre"), record("post"))
  steps(w, 30)
  t.eq(log[1], "begin")
  t.eq(log[2], "pre")
  t.eq(log[3], "post")
  t.eq(impulses[1], 2, "one manifold point: normal and tangent impulse")
  ball:setPosition(0, -200)
  steps(w, 2)
  t.eq(log[#log], "end")
  for i = 2, #contacts do t.ok(rawequal(contacts[i], contacts[1]), "same Contact object") end
  t.eq(contacts[1]:isDestroyed(), true)
  t.raises(function() contacts[1]:getFriction() end, "Attempt to use destroyed contact.")
  local b, e, p, q = w:getCallbacks()
  t.eq(type(b), "function"); t.eq(type(e), "function"); t.eq(type(p), "function"); t.eq(type(q), "function")
  w:setCallbacks(nil, b)
  local nb, ne, np, nq = w:getCallbacks()
  t.ok(nb == nil and ne == b and np == nil and nq == nil)
  t.raises(function() w:setCallbacks(1) end, "function expected, got number")
end)

t.case("a contact is the same object even when Lua keeps none", function()
  local w = scene(80)
  local first = setmetatable({}, { __mode = "v" })
  local same, calls = true, 0
  w:setCallbacks(nil, nil, function(_, _, c)
    calls = calls + 1
    if calls == 1 then first[1] = c else same = same and rawequal(first[1], c) end
  end)
  for _ = 1, 30 do
    w:update(DT)
    collectgarbage()
  end
  t.ok(calls > 5)
  t.eq(same, true)
end)

t.case("post-solve impulses are scaled like lengths", function()
  local w, _, _, ball = scene(89)
  local normal
  w:setCallbacks(nil, nil, nil, function(_, _, _, n) normal = n end)
  steps(w, 120)
  -- At rest the floor holds the ball's weight: impulse = m g dt (in pixels).
  t.near(normal, ball:getMass() * 300 * DT, 0.05 * ball:getMass() * 300 * DT)
end)

t.case("Contact methods", function()
  local w, _, floorFixture, _, ballFixture = scene(80)
  floorFixture:setFriction(0.5)
  ballFixture:setFriction(0.8)
  floorFixture:setRestitution(0.1)
  ballFixture:setRestitution(0.3)
  local seen
  w:setCallbacks(function(_, _, c) seen = c end)
  steps(w, 30)
  local c = w:getContactList()[1]
  t.ok(rawequal(c, seen))
  t.eq(c:isTouching(), true)
  t.eq(c:isEnabled(), true)
  t.same({ c:getChildren() }, { 1, 1 })
  local fa, fb = c:getFixtures()
  t.ok((fa == floorFixture and fb == ballFixture) or (fa == ballFixture and fb == floorFixture))
  t.near(c:getFriction(), math.sqrt(0.5 * 0.8), 1e-6)
  t.near(c:getRestitution(), 0.3, 1e-6)
  c:setFriction(2); c:setRestitution(0.9)
  t.near(c:getFriction(), 2, 1e-6)
  c:resetFriction(); c:resetRestitution()
  t.near(c:getFriction(), math.sqrt(0.5 * 0.8), 1e-6)
  t.near(c:getRestitution(), 0.3, 1e-6)
  c:setTangentSpeed(3)
  t.near(c:getTangentSpeed(), 3, 1e-6)
  local nx, ny = c:getNormal()
  t.near(math.abs(ny), 1, 1e-4)
  t.near(nx, 0, 1e-4)
  local pos = { c:getPositions() }
  t.eq(#pos, 2)
  t.near(pos[2], 90, 0.5)
  t.raises(function() c:getPositions(1) end, "Incorrect number of arguments")
  c:setEnabled(false)
  t.eq(c:isEnabled(), false)
end)

t.case("destroying a body inside a callback waits for the step", function()
  local w, _, _, ball = scene(80)
  local usable
  w:setCallbacks(function(a, b)
    ball:destroy()
    usable = not ball:isDestroyed() and ball:getX() ~= nil
  end)
  t.eq(w:getBodyCount(), 2)
  steps(w, 30)
  t.eq(usable, true)
  t.eq(ball:isDestroyed(), true)
  t.eq(w:getBodyCount(), 1)
end)

t.case("fixtures, joints and the world destroyed inside callbacks", function()
  local w, floor, floorFixture, ball, ballFixture = scene(80)
  local other = physics.newBody(w, 200, 0, "dynamic")
  local joint = physics.newDistanceJoint(ball, other, 0, 80, 200, 0)
  w:setCallbacks(function()
    joint:destroy()
    ballFixture:destroy()
    t.eq(joint:isDestroyed(), false)
  end)
  steps(w, 30)
  t.eq(joint:isDestroyed(), true)
  t.eq(ballFixture:isDestroyed(), true)
  t.eq(w:getJointCount(), 0)

  local w2, _, _, b2 = scene(80)
  w2:setCallbacks(function() w2:destroy(); t.eq(w2:isDestroyed(), false) end)
  for _ = 1, 30 do if not w2:isDestroyed() then w2:update(DT) end end
  t.eq(w2:isDestroyed(), true)
  t.eq(b2:isDestroyed(), true)
end)

t.case("creation inside a callback is refused", function()
  local w, floor = scene(80)
  local extra = physics.newBody(w, 300, 0, "dynamic")
  local bodyErr, fixtureErr, jointErr, setErr
  w:setCallbacks(function()
    if bodyErr then return end
    bodyErr = select(2, pcall(physics.newBody, w, 0, 0, "dynamic"))
    fixtureErr = select(2, pcall(physics.newFixture, floor, physics.newCircleShape(1)))
    jointErr = select(2, pcall(physics.newWeldJoint, floor, extra, 0, 0))
    setErr = select(2, pcall(floor.setPosition, floor, 1, 1))
  end)
  steps(w, 30)
  t.eq(bodyErr, "Box2D assertion failed: IsLocked() == false")
  t.eq(fixtureErr, "Box2D assertion failed: m_world->IsLocked() == false")
  t.eq(jointErr, "Box2D assertion failed: IsLocked() == false")
  t.eq(setErr, "Box2D assertion failed: m_world->IsLocked() == false")
  t.eq(w:getBodyCount(), 3)
end)

t.case("an error in a callback is raised after the step", function()
  local w, _, _, ball = scene(80)
  local calls = 0
  w:setCallbacks(function() calls = calls + 1; error("boom in begin") end)
  local ok, err = pcall(w.update, w, DT)
  for _ = 1, 30 do
    if not ok then break end
    ok, err = pcall(w.update, w, DT)
  end
  t.eq(ok, false)
  t.ok(tostring(err):find("boom in begin", 1, true), tostring(err))
  t.eq(w:isLocked(), false)
  -- The world carries on: no half-finished step, new bodies may be made.
  physics.newBody(w, 0, 0, "dynamic")
  w:setCallbacks()
  steps(w, 10)
  t.eq(w:getBodyCount(), 3)
  -- Error values other than strings survive too.
  local w2 = scene(80)
  local obj = {}
  w2:setCallbacks(function() error(obj) end)
  local got
  for _ = 1, 30 do
    local ok2, e = pcall(w2.update, w2, DT)
    if not ok2 then got = e; break end
  end
  t.ok(rawequal(got, obj))
end)

t.case("update from inside a callback is refused", function()
  local w = scene(80)
  local err
  w:setCallbacks(function() err = select(2, pcall(w.update, w, DT)) end)
  steps(w, 30)
  t.eq(err, "Box2D assertion failed: IsLocked() == false")
end)

-- Filter truth table: the group decides first, then the masks, then Lua.
t.each("contact filter", {
  { name = "default", collide = true, filterCalled = true },
  { name = "same negative group", groupA = -1, groupB = -1, filter = true, collide = false, filterCalled = false },
  { name = "same positive group beats masks", groupA = 2, groupB = 2, maskA = 0, collide = true, filterCalled = false },
  { name = "same positive group beats filter", groupA = 2, groupB = 2, filter = false, collide = true, filterCalled = false },
  { name = "different groups fall to masks", groupA = 1, groupB = 2, maskA = 0, collide = false, filterCalled = false },
  { name = "A masks B out", catB = 4, maskA = 0xFFFF - 4, collide = false, filterCalled = false },
  { name = "B masks A out", catA = 2, maskB = 0xFFFF - 2, collide = false, filterCalled = false },
  { name = "filter says no", filter = false, collide = false, filterCalled = true },
  { name = "filter says yes", filter = true, collide = true, filterCalled = true },
  { name = "filter truthy value", filter = 1, collide = true, filterCalled = true },
}, function(row)
  local w, _, floorFixture, ball, ballFixture = scene(60)
  floorFixture:setFilterData(row.catA or 1, row.maskA or 0xFFFF, row.groupA or 0)
  ballFixture:setFilterData(row.catB or 1, row.maskB or 0xFFFF, row.groupB or 0)
  local called = false
  if row.filter ~= nil or row.filterCalled then
    w:setContactFilter(function(a, b)
      called = true
      t.ok(a:type() == "Fixture" and b:type() == "Fixture")
      if row.filter == nil then return true end
      return row.filter
    end)
  end
  steps(w, 60)
  local _, y = ball:getPosition()
  t.eq(y < 85, row.collide, "ball rests on the floor")
  t.eq(called, row.filterCalled, "filter called")
end)

t.case("getContactFilter", function()
  local w = physics.newWorld()
  t.eq(w:getContactFilter(), nil)
  local f = function() return true end
  w:setContactFilter(f)
  t.eq(w:getContactFilter(), f)
  w:setContactFilter()
  t.eq(w:getContactFilter(), nil)
end)

t.case("destruction inside the filter, a query or a ray cast is deferred", function()
  -- Filter.
  local w, _, _, ball = scene(60)
  local duringFilter
  w:setContactFilter(function()
    ball:destroy()
    duringFilter = ball:isDestroyed()
    return true
  end)
  steps(w, 60)
  t.eq(duringFilter, false)
  t.eq(ball:isDestroyed(), true)
  -- Query: the body goes once the query has returned.
  local w2, _, _, ball2, f2 = scene(60)
  local during
  w2:queryBoundingBox(-500, -500, 500, 500, function(f)
    f:getBody():destroy()
    during = during or f:getBody():isDestroyed()
    return true
  end)
  t.eq(during, false)
  t.eq(ball2:isDestroyed(), true)
  t.eq(w2:getBodyCount(), 0)
  -- Ray cast.
  local w3, floor3, floorFixture3 = scene(60)
  local hit = 0
  w3:rayCast(0, 0, 0, 200, function(f)
    hit = hit + 1
    f:destroy()
    t.eq(f:isDestroyed(), false)
    return 1
  end)
  t.eq(hit, 2)
  t.eq(floorFixture3:isDestroyed(), true)
  t.eq(#floor3:getFixtureList(), 0)
end)

t.case("end contacts outside update use the caller's Lua state", function()
  local w, _, _, ball = scene(80)
  local ends = 0
  w:setCallbacks(nil, function(a, b, c) ends = ends + 1 end)
  -- The step runs in a coroutine that is dead by the time the body goes.
  local co = coroutine.create(function() steps(w, 30) end)
  assert(coroutine.resume(co))
  t.eq(coroutine.status(co), "dead")
  t.eq(w:getContactCount() > 0, true)
  ball:destroy()
  t.eq(ends, 1)
  -- An error in such a callback is raised by the call that caused it.
  local w2, _, _, ball2 = scene(80)
  steps(w2, 30)
  w2:setCallbacks(nil, function() error("end failed") end)
  local ok, err = pcall(ball2.setActive, ball2, false)
  t.eq(ok, false)
  t.ok(tostring(err):find("end failed", 1, true))
  t.eq(ball2:isActive(), false)
end)

t.case("Contact objects survive their proxies being collected", function()
  -- Each callback drops its Contact; the next one for the same pair may be
  -- pushed while the old proxy waits for its finalizer (this crashed once).
  local w = physics.newWorld(0, 300)
  local terrain = {}
  for i = 0, 200 do
    local x = 1500 - i * 15
    terrain[#terrain + 1] = x
    terrain[#terrain + 1] = -60 * math.sin(x / 100)
  end
  physics.newFixture(physics.newBody(w), physics.newChainShape(false, terrain))
  local circle = physics.newCircleShape(7.5)
  for i = 0, 299 do
    physics.newFixture(physics.newBody(w, -600 + (i % 50) * 24, -150 - math.floor(i / 50) * 24, "dynamic"), circle)
  end
  local calls = 0
  w:setCallbacks(nil, nil, function(a, b, c) calls = calls + 1 end)
  for _ = 1, 200 do w:update(DT) end
  t.ok(calls > 10000, calls)
end)

t.case("a listed contact that never touched is invalidated with Box2D's", function()
  local w = physics.newWorld()
  local a = physics.newBody(w, 0, 0, "dynamic")
  physics.newFixture(a, physics.newCircleShape(10))
  local b = physics.newBody(w, 22, 0, "dynamic")
  physics.newFixture(b, physics.newCircleShape(10))
  w:update(DT)
  local c = w:getContactList()[1]
  t.ok(c ~= nil, "the fattened boxes overlap")
  t.eq(c:isTouching(), false)
  local ends = 0
  w:setCallbacks(nil, function() ends = ends + 1 end)
  b:setPosition(500, 0)
  w:update(DT)
  t.eq(w:getContactCount(), 0)
  t.eq(ends, 0)
  t.eq(c:isDestroyed(), true)
end)

t.case("creation while Box2D ends contacts outside the step is refused", function()
  -- A joint made on the body being destroyed would outlive it.
  local w, floor, _, ball = scene(80)
  steps(w, 30)
  local err
  w:setCallbacks(nil, function() err = select(2, pcall(physics.newRevoluteJoint, floor, ball, 0, 0)) end)
  ball:destroy()
  t.eq(err, "Box2D assertion failed: IsLocked() == false")
  t.eq(w:getJointCount(), 0)
end)

t.case("contacts ended by destruction deferred in a query are reported", function()
  local w, _, _, ball = scene(80)
  steps(w, 30)
  local ends = 0
  w:setCallbacks(nil, function() ends = ends + 1 end)
  w:queryBoundingBox(-5, 75, 5, 85, function(f)
    f:getBody():destroy()
    return false
  end)
  t.eq(ball:isDestroyed(), true)
  t.eq(ends, 1)
end)

t.case("a collected world calls no Lua", function()
  local ends = 0
  do
    local w = scene(80)
    w:setCallbacks(nil, function() ends = ends + 1 end)
    steps(w, 30)
  end
  collectgarbage(); collectgarbage()
  t.eq(ends, 0)
end)

-- Left for the closing of the state: a world whose bodies touch, with an end
-- callback; closing the state must not call into it.
do
  local w = scene(80)
  w:setCallbacks(nil, function() print("end callback while closing") end)
  steps(w, 30)
  LEFT_OVER = w
end

return t.done()
