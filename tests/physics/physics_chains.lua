-- Chains and edges hold shapes on both sides, whichever way they are wound.
local t = require("vtest")
local physics = require("voze.physics")

local DT = 1 / 60

local function reversed(points)
  local out = {}
  for i = #points - 1, 1, -2 do
    out[#out + 1] = points[i]
    out[#out + 1] = points[i + 1]
  end
  return out
end

-- A flat surface along y = 0 from x = -300 to 300 (a loop: a 600 x 60 box
-- below or above the line).
local function surface(kind, wound, side)
  local line = { -300, 0, -100, 0, 100, 0, 300, 0 }
  if kind == "edge" then
    return physics.newEdgeShape(-300, 0, 300, 0)
  elseif kind == "open chain" then
    return physics.newChainShape(false, wound == "forward" and line or reversed(line))
  else
    local h = side == "above" and -60 or 60
    local box = { -300, 0, 300, 0, 300, h, -300, h }
    return physics.newChainShape(true, wound == "forward" and box or reversed(box))
  end
end

local rows = {}
for _, kind in ipairs({ "edge", "open chain", "loop" }) do
  for _, wound in ipairs({ "forward", "reversed" }) do
    for _, shape in ipairs({ "circle", "box" }) do
      for _, side in ipairs({ "above", "below" }) do
        if not (kind == "edge" and wound == "reversed") then
          rows[#rows + 1] = { name = table.concat({ kind, wound, shape, "from", side }, " "),
            kind = kind, wound = wound, shape = shape, side = side }
        end
      end
    end
  end
end

t.each("hit from both sides", rows, function(row)
  -- "above" is negative y in screen coordinates; gravity pulls towards the line.
  local dir = row.side == "above" and -1 or 1
  local w = physics.newWorld(0, -dir * 300)
  local ground = physics.newBody(w, 0, 0, "static")
  -- A loop's solid box lies on the far side of the line.
  physics.newFixture(ground, surface(row.kind, row.wound, row.side == "above" and "below" or "above"))
  local body = physics.newBody(w, 0, dir * 60, "dynamic")
  physics.newFixture(body, row.shape == "circle" and physics.newCircleShape(10) or physics.newRectangleShape(20, 20))
  for _ = 1, 120 do w:update(DT) end
  local _, y = body:getPosition()
  -- Resting on the line: its half-size (10) plus Box2D's skin away.
  t.near(y, dir * 10, 1.0, "resting height")
end)

t.each("boxes slide across joins without snagging", {
  { name = "forward", wound = "forward" },
  { name = "reversed", wound = "reversed" },
}, function(row)
  local pts = {}
  for x = -600, 1200, 30 do pts[#pts + 1] = x; pts[#pts + 1] = 0 end
  local w = physics.newWorld(0, 300)
  local ground = physics.newBody(w, 0, 0, "static")
  local gf = physics.newFixture(ground, physics.newChainShape(false, row.wound == "forward" and pts or reversed(pts)))
  gf:setFriction(0)
  local body = physics.newBody(w, -500, -10.3, "dynamic")
  local bf = physics.newFixture(body, physics.newRectangleShape(20, 20))
  bf:setFriction(0)
  body:setFixedRotation(true)
  body:setLinearVelocity(300, 0)
  local slowest = math.huge
  for _ = 1, 120 do
    w:update(DT)
    slowest = math.min(slowest, (body:getLinearVelocity()))
  end
  t.ok(slowest > 295, "slowest speed " .. slowest)
  local _, y = body:getPosition()
  t.near(y, -10, 1.0)
end)

t.case("a ball rolls off the free end of an open chain", function()
  local w = physics.newWorld(0, 300)
  local ground = physics.newBody(w, 0, 0, "static")
  physics.newFixture(ground, physics.newChainShape(false, 300, 0, 0, 0, -300, 0))
  local ball = physics.newBody(w, 250, -10.3, "dynamic")
  physics.newFixture(ball, physics.newCircleShape(10))
  ball:setLinearVelocity(200, 0)
  for _ = 1, 120 do w:update(DT) end
  local x, y = ball:getPosition()
  t.ok(x > 300 and y > 50, "fell off at " .. x .. ", " .. y)
end)

return t.done()
