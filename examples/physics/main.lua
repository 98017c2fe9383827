-- Physics toy: touch (or click) empty space to drop a shape, touch a shape
-- to drag it around. Shapes land on a rope bridge of planks held together
-- by revolute joints, and a motor-driven windmill swats whatever comes near.
-- Keys: space drops a shower of shapes, r starts over, escape quits.
--   scripts/run physics
local world
local shapes = {}     -- { body, kind, color, size }
local planks = {}
local posts = {}
local windmill
local grabs = {}      -- touch id (or "mouse") -> mouse joint
local kinds = { "box", "ball", "triangle" }
local colors = {
  box = { 240, 140, 60 },
  ball = { 70, 200, 190 },
  triangle = { 230, 90, 150 },
}
local nextKind = 1
local W, H

local function newStatic(x, y, w, h)
  local body = voze.physics.newBody(world, x, y, "static")
  voze.physics.newFixture(body, voze.physics.newRectangleShape(w, h))
  return body
end

local function buildBridge()
  local left, right, y = W * 0.18, W * 0.72, H * 0.62
  posts[1] = newStatic(left - 10, y + 40, 20, 100)
  posts[2] = newStatic(right + 10, y + 40, 20, 100)
  local count = 12
  local step = (right - left) / count
  local previous = posts[1]
  for i = 1, count do
    local x = left + (i - 0.5) * step
    local plank = voze.physics.newBody(world, x, y, "dynamic")
    voze.physics.newFixture(plank, voze.physics.newRectangleShape(step - 2, 10), 2)
    -- Each plank hangs from the one before at their shared edge.
    voze.physics.newRevoluteJoint(previous, plank, x - step / 2, y, false)
    planks[#planks + 1] = { body = plank, w = step - 2 }
    previous = plank
  end
  voze.physics.newRevoluteJoint(previous, posts[2], right, y, false)
end

local function buildWindmill()
  local hub = voze.physics.newBody(world, W * 0.87, H * 0.38, "static")
  voze.physics.newFixture(hub, voze.physics.newCircleShape(6))
  local blades = voze.physics.newBody(world, W * 0.87, H * 0.38, "dynamic")
  voze.physics.newFixture(blades, voze.physics.newRectangleShape(170, 12), 1)
  voze.physics.newFixture(blades, voze.physics.newRectangleShape(12, 170), 1)
  local joint = voze.physics.newRevoluteJoint(hub, blades, W * 0.87, H * 0.38, false)
  joint:setMotorEnabled(true)
  joint:setMotorSpeed(-1.5)
  joint:setMaxMotorTorque(400000)
  windmill = blades
end

local function reset()
  voze.physics.setMeter(40)
  world = voze.physics.newWorld(0, 9.81 * 40, true)
  shapes, planks, posts, grabs = {}, {}, {}, {}
  newStatic(W / 2, H - 10, W, 20)   -- floor
  newStatic(5, H / 2, 10, H)        -- walls
  newStatic(W - 5, H / 2, 10, H)
  buildBridge()
  buildWindmill()
end

local function drop(x, y, kind)
  kind = kind or kinds[nextKind]
  nextKind = nextKind % #kinds + 1
  local body = voze.physics.newBody(world, x, y, "dynamic")
  local size = 14 + (#shapes % 3) * 4
  local shape
  if kind == "box" then
    shape = voze.physics.newRectangleShape(size * 2, size * 2)
  elseif kind == "ball" then
    shape = voze.physics.newCircleShape(size)
  else
    shape = voze.physics.newPolygonShape(0, -size * 1.2, size * 1.1, size * 0.8, -size * 1.1, size * 0.8)
  end
  local fixture = voze.physics.newFixture(body, shape, 1)
  fixture:setRestitution(kind == "ball" and 0.5 or 0.1)
  fixture:setFriction(0.6)
  shapes[#shapes + 1] = { body = body, kind = kind, color = colors[kind] }
  print(string.format("dropped a %s at %d, %d", kind, x, y))
end

-- The dynamic shape under the point, if any.
local function shapeAt(x, y)
  for i = #shapes, 1, -1 do
    for _, fixture in ipairs(shapes[i].body:getFixtureList()) do
      if fixture:testPoint(x, y) then return shapes[i].body end
    end
  end
end

local function press(id, x, y)
  local body = shapeAt(x, y)
  if body then
    grabs[id] = voze.physics.newMouseJoint(body, x, y)
  else
    drop(x, y)
  end
end

local function move(id, x, y)
  if grabs[id] then grabs[id]:setTarget(x, y) end
end

local function release(id)
  if grabs[id] then
    grabs[id]:destroy()
    grabs[id] = nil
  end
end

function voze.load()
  W, H = voze.graphics.getDimensions()
  voze.graphics.setBackgroundColor(28, 30, 48)
  reset()
end

function voze.update(dt)
  world:update(math.min(dt, 1 / 30))
  -- Shapes that left the screen are gone for good.
  for i = #shapes, 1, -1 do
    local _, y = shapes[i].body:getPosition()
    if y > H + 100 then
      shapes[i].body:destroy()
      table.remove(shapes, i)
    end
  end
end

local function drawBody(body, color)
  voze.graphics.setColor(color)
  for _, fixture in ipairs(body:getFixtureList()) do
    local shape = fixture:getShape()
    if shape:getType() == "circle" then
      local cx, cy = body:getWorldPoint(shape:getPoint())
      voze.graphics.circle("fill", cx, cy, shape:getRadius())
      -- A spoke, so you can see it roll.
      voze.graphics.setColor(20, 20, 30)
      local ex, ey = body:getWorldPoint(shape:getRadius() * 0.8, 0)
      voze.graphics.line(cx, cy, ex, ey)
      voze.graphics.setColor(color)
    else
      voze.graphics.polygon("fill", body:getWorldPoints(shape:getPoints()))
    end
  end
end

function voze.draw()
  drawBody(posts[1], { 120, 100, 80 })
  drawBody(posts[2], { 120, 100, 80 })
  for _, plank in ipairs(planks) do
    drawBody(plank.body, { 170, 130, 90 })
  end
  drawBody(windmill, { 200, 200, 220 })
  for _, s in ipairs(shapes) do
    drawBody(s.body, s.color)
  end
  voze.graphics.setColor(90, 90, 110)
  voze.graphics.rectangle("fill", 0, H - 20, W, 20)
  voze.graphics.setColor(220, 220, 235)
  voze.graphics.print("Touch to drop shapes, drag them around.  Space: a shower.  R: start over.", 16, 14)
  voze.graphics.print(#shapes .. " shapes", 16, 34)
end

function voze.touchpressed(id, x, y) press(id, x, y) end
function voze.touchmoved(id, x, y) move(id, x, y) end
function voze.touchreleased(id) release(id) end

function voze.mousepressed(x, y, button, istouch)
  if not istouch and button == 1 then press("mouse", x, y) end
end
function voze.mousemoved(x, y, _, _, istouch)
  if not istouch then move("mouse", x, y) end
end
function voze.mousereleased(_, _, button, istouch)
  if not istouch and button == 1 then release("mouse") end
end

function voze.keypressed(key)
  if key == "space" then
    for i = 1, 8 do
      drop(W * (0.2 + 0.06 * i), 60 + (i % 2) * 30, kinds[i % 3 + 1])
    end
  elseif key == "r" then
    reset()
  elseif key == "escape" then
    voze.event.quit()
  end
end

function voze.quit()
  print(#shapes .. " shapes on screen")
end
