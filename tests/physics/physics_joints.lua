-- Joints: construction, defaults, scaling, springs, limits, motors, ratios.
local t = require("vtest")
local physics = require("voze.physics")

local DT = 1 / 60

local function world(gy)
  return physics.newWorld(0, gy or 0)
end

local function ball(w, x, y, r, kind)
  local b = physics.newBody(w, x, y, kind or "dynamic")
  physics.newFixture(b, physics.newCircleShape(r or 10))
  return b
end

-- The mean time between successive maxima of sample(), over n steps.
local function period(w, n, sample)
  local values = {}
  for i = 1, n do
    w:update(DT)
    values[i] = sample()
  end
  local peaks = {}
  for i = 2, n - 1 do
    if values[i] > values[i - 1] and values[i] >= values[i + 1] then peaks[#peaks + 1] = i end
  end
  if #peaks < 2 then return nil end
  return (peaks[#peaks] - peaks[1]) / (#peaks - 1) * DT
end

t.case("distance joint spring period", function()
  for _, mass in ipairs({ 1, 10 }) do
    local w = world()
    local anchor = physics.newBody(w, 0, 0, "static")
    local b = ball(w, 100, 0, 10)
    b:setMass(mass)
    local j = physics.newDistanceJoint(anchor, b, 0, 0, 100, 0)
    t.near(j:getLength(), 100, 1e-3)
    t.eq(j:getFrequency(), 0)
    t.eq(j:getDampingRatio(), 0)
    j:setFrequency(1)
    j:setLength(80)
    t.eq(j:getFrequency(), 1)
    t.near(j:getLength(), 80, 1e-3)
    local p = period(w, 300, function() return (b:getX()) end)
    t.near(p, 1.0, 0.05, "period with mass " .. mass)
  end
end)

t.case("a distance joint of frequency 0 is rigid", function()
  local w = world(300)
  local anchor = physics.newBody(w, 0, 0, "static")
  local b = ball(w, 100, 0, 10)
  physics.newDistanceJoint(anchor, b, 0, 0, 100, 0)
  for _ = 1, 120 do
    w:update(DT)
    local x, y = b:getPosition()
    t.near(math.sqrt(x * x + y * y), 100, 0.5)
  end
end)

t.case("weld joint spring period", function()
  local w = world()
  local anchor = physics.newBody(w, 0, 0, "static")
  local b = physics.newBody(w, 100, 0, "dynamic")
  physics.newFixture(b, physics.newRectangleShape(60, 20))
  local j = physics.newWeldJoint(anchor, b, 100, 0)
  t.eq(j:getFrequency(), 0)
  j:setFrequency(1)
  j:setDampingRatio(0)
  b:setAngularVelocity(1)
  local p = period(w, 300, function() return b:getAngle() end)
  t.near(p, 1.0, 0.05)
  t.eq(j:getReferenceAngle(), 0)
end)

t.case("wheel joint spring period and defaults", function()
  local w = world()
  local car = physics.newBody(w, 0, 0, "static")
  local wheel = ball(w, 0, 100, 20)
  local j = physics.newWheelJoint(car, wheel, 0, 100, 0, 1)
  t.near(j:getSpringFrequency(), 2, 1e-6)
  t.near(j:getSpringDampingRatio(), 0.7, 1e-6)
  t.eq(j:isMotorEnabled(), false)
  t.eq(j:getMotorSpeed(), 0)
  t.eq(j:getMaxMotorTorque(), 0)
  local ax, ay = j:getAxis()
  t.near(ax, 0, 1e-6); t.near(ay, 1, 1e-6)
  j:setSpringFrequency(1)
  j:setSpringDampingRatio(0)
  wheel:setLinearVelocity(0, 60)
  local p = period(w, 300, function() return j:getJointTranslation() end)
  t.near(p, 1.0, 0.05)
  -- The joint speed is the rate at which the translation changes.
  local x0 = j:getJointTranslation()
  w:update(DT)
  local v = (j:getJointTranslation() - x0) / DT
  t.near(j:getJointSpeed(), v, math.max(0.5, math.abs(v) * 0.02))
  j:setMotorEnabled(true); j:setMotorSpeed(3); j:setMaxMotorTorque(900)
  t.eq(j:isMotorEnabled(), true)
  t.eq(j:getMotorSpeed(), 3)
  t.near(j:getMaxMotorTorque(), 900, 1e-3)
end)

t.case("mouse joint spring period and defaults", function()
  local w = world()
  local b = ball(w, 0, 0, 10)
  b:setMass(2)
  local j = physics.newMouseJoint(b, 0, 0)
  t.near(j:getMaxForce(), 2000 * 30, 1e-2)
  t.eq(j:getFrequency(), 5)
  t.near(j:getDampingRatio(), 0.7, 1e-6)
  t.same({ j:getTarget() }, { 0, 0 })
  local first, second = j:getBodies()
  t.ok(first == b and second == nil)
  j:setFrequency(1)
  j:setDampingRatio(0)
  j:setTarget(100, 0)
  t.same({ j:getTarget() }, { 100, 0 })
  local p = period(w, 300, function() return (b:getX()) end)
  t.near(p, 1.0, 0.05)
  j:setMaxForce(30)
  t.near(j:getMaxForce(), 30, 1e-3)
  local kinematic = physics.newBody(w, 0, 0, "kinematic")
  t.raises(function() physics.newMouseJoint(kinematic, 0, 0) end, "Cannot attach a MouseJoint to a kinematic body")
end)

t.case("rope maximum length", function()
  local w = world(300)
  local anchor = physics.newBody(w, 0, 0, "static")
  local b = ball(w, 50, 0, 5)
  local j = physics.newRopeJoint(anchor, b, 0, 0, 50, 0, 100)
  t.eq(j:getType(), "rope")
  t.eq(j:type(), "RopeJoint")
  t.near(j:getMaxLength(), 100, 1e-3)
  local longest = 0
  for _ = 1, 180 do
    w:update(DT)
    local x, y = b:getPosition()
    longest = math.max(longest, math.sqrt(x * x + y * y))
  end
  t.ok(longest <= 101, "stretched to " .. longest)
  t.ok(longest >= 99, "reached " .. longest)
  -- Slack: a rope does not pull a body that is closer than its length.
  local w2 = world()
  local a2 = physics.newBody(w2, 0, 0, "static")
  local b2 = ball(w2, 50, 0, 5)
  physics.newRopeJoint(a2, b2, 0, 0, 50, 0, 100)
  for _ = 1, 30 do w2:update(DT) end
  t.near(b2:getX(), 50, 1e-3)
end)

t.case("pulley keeps lengthA + ratio * lengthB", function()
  local w = world(300)
  local a = ball(w, -100, 100, 10)
  local b = ball(w, 100, 100, 10)
  b:setMass(3)
  local j = physics.newPulleyJoint(a, b, -100, 0, 100, 0, -100, 100, 100, 100, 2)
  t.eq(j:getCollideConnected(), true)
  t.eq(j:getRatio(), 2)
  t.same({ j:getGroundAnchors() }, { -100, 0, 100, 0 })
  t.near(j:getLengthA(), 100, 1e-3)
  t.near(j:getLengthB(), 100, 1e-3)
  for _ = 1, 60 do w:update(DT) end
  local la = math.abs(a:getY())
  local lb = math.abs(b:getY())
  t.near(la + 2 * lb, 300, 1.0)
  t.ok(math.abs(la - 100) > 5, "the pulley moved")
end)

t.case("gear ratio", function()
  local w = world()
  local ground = physics.newBody(w, 0, 0, "static")
  local g1 = ball(w, 0, 0, 20)
  local g2 = ball(w, 100, 0, 10)
  local r1 = physics.newRevoluteJoint(ground, g1, 0, 0)
  local r2 = physics.newRevoluteJoint(ground, g2, 100, 0)
  local gear = physics.newGearJoint(r1, r2, 2)
  t.eq(gear:getRatio(), 2)
  local ja, jb = gear:getJoints()
  t.ok(ja == r1 and jb == r2)
  t.eq(ja:type(), "RevoluteJoint")
  r1:setMotorEnabled(true)
  r1:setMotorSpeed(1)
  r1:setMaxMotorTorque(1e6)
  for _ = 1, 60 do w:update(DT) end
  -- angle1 + ratio * angle2 stays constant (0).
  t.near(r1:getJointAngle() + 2 * r2:getJointAngle(), 0, 1e-2)
  t.ok(math.abs(r1:getJointAngle()) > 0.5)
  gear:setRatio(3)
  t.eq(gear:getRatio(), 3)
  -- The gear goes before the joint it couples.
  r1:destroy()
  t.eq(gear:isDestroyed(), true)
  t.eq(r2:isDestroyed(), false)
  -- ... and before the joint of a destroyed body.
  local r3 = physics.newRevoluteJoint(ground, g1, 0, 0)
  local gear2 = physics.newGearJoint(r3, r2)
  ground:destroy()
  t.eq(gear2:isDestroyed(), true)
  t.eq(w:getJointCount(), 0)
end)

t.case("prismatic limits and motor", function()
  local w = world()
  local ground = physics.newBody(w, 0, 0, "static")
  local slider = ball(w, 0, 0, 10)
  local j = physics.newPrismaticJoint(ground, slider, 0, 0, 1, 0)
  t.eq(j:hasLimitsEnabled(), true)
  t.same({ j:getLimits() }, { 0, 3000 })
  t.eq(j:getLowerLimit(), 0)
  t.eq(j:getUpperLimit(), 3000)
  local ax, ay = j:getAxis()
  t.near(ax, 1, 1e-6); t.near(ay, 0, 1e-6)
  j:setLimits(0, 90)
  t.near(j:getUpperLimit(), 90, 1e-3)
  j:setMotorEnabled(true)
  j:setMotorSpeed(60)
  j:setMaxMotorForce(1e6)
  t.eq(j:isMotorEnabled(), true)
  t.near(j:getMotorSpeed(), 60, 1e-3)
  t.near(j:getMaxMotorForce(), 1e6, 1)
  for _ = 1, 30 do w:update(DT) end
  t.near(j:getJointSpeed(), 60, 0.5)
  t.near(j:getJointTranslation(), 30, 1.5)
  for _ = 1, 120 do w:update(DT) end
  t.near(j:getJointTranslation(), 90, 0.5)
  t.ok(math.abs(j:getMotorForce(60)) > 0)
  j:setUpperLimit(120); j:setLowerLimit(-10)
  t.same({ j:getLimits() }, { -10, 120 })
  t.raises(function() j:setLimits(10, 0) end, "Box2D assertion failed: lower <= upper")
  t.raises(function() j:setLowerLimit(500) end, "Box2D assertion failed: lower <= upper")
  j:setLimitsEnabled(false)
  t.eq(j:hasLimitsEnabled(), false)
  t.eq(j:getReferenceAngle(), 0)
end)

t.case("revolute limits and motor", function()
  local w = world()
  local ground = physics.newBody(w, 0, 0, "static")
  local wheel = ball(w, 0, 0, 20)
  local j = physics.newRevoluteJoint(ground, wheel, 0, 0)
  t.eq(j:hasLimitsEnabled(), false)
  t.eq(j:isMotorEnabled(), false)
  j:setMotorEnabled(true)
  j:setMotorSpeed(2)
  j:setMaxMotorTorque(1e6)
  for _ = 1, 30 do w:update(DT) end
  t.near(j:getJointSpeed(), 2, 1e-3)
  t.near(j:getJointAngle(), 1, 0.05)
  t.near(j:getMaxMotorTorque(), 1e6, 1)
  j:setLimits(0, math.pi / 2)
  j:setLimitsEnabled(true)
  t.eq(j:hasLimitsEnabled(), true)
  for _ = 1, 60 do w:update(DT) end
  t.near(j:getJointAngle(), math.pi / 2, 0.02)
  t.ok(j:getMotorTorque(60) > 0)
  t.same({ j:getLimits() }, { 0, j:getUpperLimit() })
  t.raises(function() j:setLimits(1, 0) end, "Box2D assertion failed: lower <= upper")
  t.raises(function() j:setUpperLimit(-1) end, "Box2D assertion failed: lower <= upper")
end)

t.case("construction forms and defaults", function()
  local w = world()
  local a = ball(w, 0, 0)
  local b = ball(w, 40, 20)
  local short = physics.newRevoluteJoint(a, b, 10, 20)
  local long = physics.newRevoluteJoint(a, b, 10, 20, 10, 20)
  t.same({ short:getAnchors() }, { long:getAnchors() })
  local ax, ay, bx, by = short:getAnchors()
  t.near(ax, 10, 1e-4); t.near(ay, 20, 1e-4); t.near(bx, 10, 1e-4); t.near(by, 20, 1e-4)
  t.near(physics.newRevoluteJoint(a, b, 0, 0, 0, 0, false, 0.5):getReferenceAngle(), 0.5, 1e-6)
  t.near(physics.newPrismaticJoint(a, b, 0, 0, 0, 0, 1, 0, false, 0.25):getReferenceAngle(), 0.25, 1e-6)
  t.near(physics.newWeldJoint(a, b, 0, 0, 0, 0, false, 0.75):getReferenceAngle(), 0.75, 1e-6)
  local all = {
    physics.newDistanceJoint(a, b, 0, 0, 40, 20),
    physics.newRevoluteJoint(a, b, 0, 0),
    physics.newPrismaticJoint(a, b, 0, 0, 1, 0),
    physics.newFrictionJoint(a, b, 0, 0),
    physics.newWeldJoint(a, b, 0, 0),
    physics.newWheelJoint(a, b, 0, 0, 0, 1),
    physics.newRopeJoint(a, b, 0, 0, 40, 20, 100),
    physics.newMotorJoint(a, b),
    physics.newMouseJoint(a, 0, 0),
  }
  for _, j in ipairs(all) do
    t.eq(j:getCollideConnected(), false, j:type())
    t.ok(j:typeOf("Joint"))
  end
  t.eq(physics.newDistanceJoint(a, b, 0, 0, 40, 20, true):getCollideConnected(), true)
  local friction = physics.newFrictionJoint(a, b, 0, 0)
  t.eq(friction:getMaxForce(), 0); t.eq(friction:getMaxTorque(), 0)
  friction:setMaxForce(60); friction:setMaxTorque(900)
  t.near(friction:getMaxForce(), 60, 1e-3); t.near(friction:getMaxTorque(), 900, 1e-2)
  local motor = physics.newMotorJoint(a, b)
  t.near(motor:getCorrectionFactor(), 0.3, 1e-6)
  t.near(motor:getMaxForce(), 30, 1e-4)
  t.near(motor:getMaxTorque(), 900, 1e-2)
  t.same({ motor:getLinearOffset() }, { 40, 20 })
  t.eq(motor:getAngularOffset(), 0)
  motor:setLinearOffset(10, 10); motor:setAngularOffset(1); motor:setCorrectionFactor(0.5)
  t.same({ motor:getLinearOffset() }, { 10, 10 })
  t.eq(motor:getAngularOffset(), 1)
  t.eq(motor:getCorrectionFactor(), 0.5)
  t.near(physics.newMotorJoint(a, b, 0.9):getCorrectionFactor(), 0.9, 1e-6)
  local d = physics.newDistanceJoint(a, b, 0, 0, 40, 20)
  t.eq(d:getType(), "distance")
  local first, second = d:getBodies()
  t.ok(first == a and second == b)
  d:setUserData({ 1 })
  t.eq(d:getUserData()[1], 1)
end)

t.case("reaction force and torque are scaled", function()
  local w = world(300)
  local ground = physics.newBody(w, 0, 0, "static")
  local b = ball(w, 0, 100, 10)
  local j = physics.newRevoluteJoint(ground, b, 0, 0)
  for _ = 1, 120 do w:update(DT) end
  -- Hanging still: the joint holds the weight m g (g in pixels).
  local fx, fy = j:getReactionForce(60)
  t.near(math.abs(fy), b:getMass() * 300, 0.02 * b:getMass() * 300)
  t.near(fx, 0, 1)
  -- A torque is a force times an arm: meter squared.
  local motor = physics.newMotorJoint(ground, ball(w, 200, 0, 10))
  w:update(DT)
  t.ok(motor:getReactionTorque(60) ~= nil)
end)

t.case("joints of destroyed bodies", function()
  local w = world()
  local a = ball(w, 0, 0)
  local b = ball(w, 40, 0)
  local j = physics.newWeldJoint(a, b, 20, 0)
  b:destroy()
  t.eq(j:isDestroyed(), true)
  t.raises(function() j:getType() end, "Attempt to use destroyed joint.")
  t.raises(function() physics.newWeldJoint(a, b, 0, 0) end, "Attempt to use destroyed body.")
  local j2 = physics.newMotorJoint(a, ball(w, 10, 10))
  j2:destroy()
  t.eq(j2:isDestroyed(), true)
  t.raises(function() physics.newGearJoint(j2, j2) end, "Attempt to use destroyed joint.")
end)

return t.done()
