-- Every Lua input that would trip one of Box2D's assertions (which abort the
-- process) gives a Lua error instead. Each case runs in its own process, so a
-- case that did abort fails alone and shows how it ended.
local t = require("vtest")

local luatest = arg[-1]
local tmp = os.tmpname()

local prelude = [[
local physics = require("voze.physics")
local w = physics.newWorld(0, 300)
local ground = physics.newBody(w, 0, 0, "static")
physics.newFixture(ground, physics.newRectangleShape(0, 40, 400, 20))
local a = physics.newBody(w, 0, 0, "dynamic")
physics.newFixture(a, physics.newCircleShape(10))
local b = physics.newBody(w, 50, 0, "dynamic")
physics.newFixture(b, physics.newCircleShape(10))
local ok, err = pcall(function()
]]
local epilogue = [[
end)
io.write(ok and "OK" or tostring(err))
]]

-- Runs code in a fresh voze-luatest; returns the exit status and output.
local function run(code)
  local f = assert(io.open(tmp .. ".lua", "w"))
  f:write(prelude, code, "\n", epilogue)
  f:close()
  local status = os.execute(string.format("'%s' '%s.lua' > '%s.out' 2>&1", luatest, tmp, tmp))
  local out = io.open(tmp .. ".out"):read("*a")
  return status, out
end

local B = "Box2D assertion failed: "

t.each("no input aborts", {
  -- Texts quoted for the wrappers.
  { code = "physics.setMeter(0)", err = "Physics error: invalid meter" },
  { code = "physics.newPolygonShape(0, 0, 10, 0, 20, 0)", err = B .. "false" },
  { code = "physics.newPolygonShape(0, 0, 3, 0, 1.5, 0.00001)", err = B .. "area > b2_epsilon" },
  { code = "physics.newRectangleShape(0, 0)", err = B .. "area > b2_epsilon" },
  { code = "physics.newChainShape(true, 0, 0, 100, 0)", err = B .. "count >= 3" },
  { code = "physics.newChainShape(false, 5, 5)", err = B .. "count >= 2" },
  { code = "physics.newChainShape(false, 0, 0, 0.1, 0)",
    err = B .. "b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop" },
  { code = "physics.newChainShape(true, 0, 0, 0.1, 0, 9, 9)",
    err = B .. "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop" },
  { code = "physics.newChainShape(true, 0, 0, 30, 0, 30, 30):getChildEdge(9)", err = B .. "0 <= index && index < m_count - 1" },
  { code = "physics.newFixture(a, physics.newCircleShape(1), -1)", err = B .. "b2IsValid(density) && density >= 0.0f" },
  { code = "physics.newFixture(a, physics.newCircleShape(1), 0/0)", err = B .. "b2IsValid(density) && density >= 0.0f" },
  { code = "a:getFixtureList()[1]:setDensity(-2)", err = B .. "b2IsValid(density) && density >= 0.0f" },
  { code = "a:getFixtureList()[1]:getBoundingBox(2)", err = B .. "0 <= childIndex && childIndex < m_proxyCount" },
  { code = "a:setActive(false); a:getFixtureList()[1]:getBoundingBox(1)", err = B .. "0 <= childIndex && childIndex < m_proxyCount" },
  { code = "physics.newRevoluteJoint(a, b, 0, 0):setLimits(1, 0)", err = B .. "lower <= upper" },
  { code = "physics.newPrismaticJoint(a, b, 0, 0, 1, 0):setLimits(1, 0)", err = B .. "lower <= upper" },
  { code = "physics.newFrictionJoint(a, b, 0, 0):setMaxForce(-1)", err = B .. "b2IsValid(force) && force >= 0.0f" },
  { code = "physics.newFrictionJoint(a, b, 0, 0):setMaxTorque(0/0)", err = B .. "b2IsValid(torque) && torque >= 0.0f" },
  { code = "physics.newMotorJoint(a, b):setMaxForce(math.huge)", err = B .. "b2IsValid(force) && force >= 0.0f" },
  { code = "physics.newMotorJoint(a, b):setMaxTorque(-1)", err = B .. "b2IsValid(torque) && torque >= 0.0f" },
  { code = "physics.newMotorJoint(a, b):setCorrectionFactor(2)", err = B .. "b2IsValid(factor) && 0.0f <= factor && factor <= 1.0f" },
  { code = "physics.newMotorJoint(a, b, 1.5)", err = B .. "b2IsValid(factor) && 0.0f <= factor && factor <= 1.0f" },
  { code = "local r1 = physics.newRevoluteJoint(ground, a, 0, 0); local r2 = physics.newRevoluteJoint(ground, b, 50, 0); physics.newGearJoint(r1, r2):setRatio(0/0)",
    err = B .. "b2IsValid(ratio)" },
  -- Conditions Box2D asserts that no Part quotes.
  { code = "physics.newDistanceJoint(a, a, 0, 0, 1, 1)", err = B .. "def->bodyA != def->bodyB" },
  { code = "physics.newWeldJoint(b, b, 0, 0)", err = B .. "def->bodyA != def->bodyB" },
  { code = "physics.newGearJoint(physics.newDistanceJoint(ground, a, 0, 0, 1, 1), physics.newRevoluteJoint(ground, b, 50, 0))",
    err = B .. "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint" },
  { code = "physics.newGearJoint(physics.newRevoluteJoint(ground, a, 0, 0), physics.newWeldJoint(ground, b, 50, 0))",
    err = B .. "m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint" },
  { code = "physics.newGearJoint(physics.newRevoluteJoint(ground, a, 0, 0), physics.newMouseJoint(b, 0, 0))",
    err = B .. "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint" },
  { code = "physics.newGearJoint(physics.newRevoluteJoint(a, ground, 0, 0), physics.newRevoluteJoint(ground, b, 50, 0))",
    err = B .. "m_bodyA->m_type == b2_dynamicBody" },
  { code = "local r = physics.newRevoluteJoint(ground, a, 0, 0); physics.newGearJoint(r, r)", err = B .. "def->bodyA != def->bodyB" },
  { code = "physics.newPulleyJoint(a, b, 0, -50, 50, -50, 0, 0, 50, 0, 0)", err = B .. "ratio > b2_epsilon" },
  { code = "a:setMassData(300, 0, 1, 1)", err = B .. "m_I > 0.0f" },
  { code = "a:setInertia(-5)", err = "OK" },
  { code = "local w2 = physics.newWorld(); physics.newDistanceJoint(a, physics.newBody(w2), 0, 0, 1, 1)",
    err = "Physics error: the bodies of a joint must belong to the same world" },
  { code = "physics.newMouseJoint(physics.newBody(w, 0, 0, 'kinematic'), 0, 0)", err = "Cannot attach a MouseJoint to a kinematic body" },
  { code = "physics.newCircleShape(0/0)", err = "finite number expected" },
  { code = "a:setPosition(math.huge, 0)", err = "finite number expected" },
  { code = "a:applyForce(0/0, 0)", err = "finite number expected" },
  { code = "w:setGravity(0, -math.huge)", err = "finite number expected" },
  { code = "w:rayCast(0, 0, 0/0, 0, function() return 1 end)", err = "finite number expected" },
  { code = "w:rayCast(5, 5, 5, 5, function() return 1 end)", err = "OK" },
  { code = "physics.newPolygonShape({0, 0, 1e300, 0, 0, 1e300})", err = B .. "b2IsValid(vertex)" },
  { code = "physics.newRevoluteJoint(a, b, 0, 0):setMaxMotorTorque(0/0)", err = "number expected, got nan" },
  { code = "physics.newRevoluteJoint(a, b, 0, 0):setMaxMotorTorque(math.huge); for i = 1, 10 do w:update(1/60) end", err = "OK" },
  { code = "w:setCallbacks(function() w:translateOrigin(1, 1) end); for i = 1, 60 do w:update(1/60) end", err = B .. "m_locked == false" },
  { code = "w:setCallbacks(function() a:setActive(false) end); for i = 1, 60 do w:update(1/60) end", err = B .. "m_world->IsLocked() == false" },
  { code = "w:setCallbacks(function() a:setType('static') end); for i = 1, 60 do w:update(1/60) end", err = B .. "m_world->IsLocked() == false" },
  { code = "w:setCallbacks(function() a:setMassData(0, 0, 1, 1) end); for i = 1, 60 do w:update(1/60) end", err = B .. "m_world->IsLocked() == false" },
  { code = "w:queryBoundingBox(-99, -99, 99, 99, function(f) f:getBody():setActive(false) return true end)", err = B .. "m_world->IsLocked() == false" },
  { code = "local v; w:setContactFilter(function(x) v = x:getBody(); v:destroy() return true end); for i = 1, 60 do w:update(1/60) end; assert(v:isDestroyed())", err = "OK" },
  { code = "a:setFixedRotation(true); a:setFixedRotation(false)", err = "OK" },
  { code = "physics.newChainShape(false, 0, 0, 30, 0):getChildEdge(1):computeMass(1)", err = "OK" },
  { code = "physics.newBody(w, 1e30, 1e30, 'dynamic'); for i = 1, 10 do w:update(1/60) end", err = "OK" },
  { code = "a:setLinearVelocity(3e37, 3e37); for i = 1, 10 do w:update(1/60) end", err = "OK" },
}, function(row)
  local status, out = run(row.code)
  t.eq(status, 0, "exit status (an abort is non-zero); output: " .. out)
  if row.err == "OK" then
    t.eq(out, "OK")
  else
    t.ok(out:find(row.err, 1, true), "expected " .. row.err .. ", got " .. out)
  end
end)

os.remove(tmp)
os.remove(tmp .. ".lua")
os.remove(tmp .. ".out")
return t.done()
