-- The typical 2D frame (bench/frame.sh; bench/frame/frame_probe.cpp is the bare
-- C++ side, which does the same work): 2,000 sprites of one 32x32 image with
-- rotation, scale and origin; 200 lines of print of 36 characters; 50 physics
-- bodies stepped and drawn as rotated squares with their own colours.
-- VOZE_FRAME_JIT=main switches the JIT off here, after the modules loaded.
if os.getenv("VOZE_FRAME_JIT") == "main" then jit.off() end

local g = voze.graphics
local SPRITES, LINES, BODIES = 2000, 200, 50

-- The same deterministic numbers as the bare program.
local seed = 12345
local function rand()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed / 2147483648
end

local img, sprites, lines, world, bodies, colors

function voze.load()
  local data = voze.image.newImageData(32, 32)
  for y = 0, 31 do
    for x = 0, 31 do
      data:setPixel(x, y, x * 8, y * 8, (x + y) * 4, 255)
    end
  end
  img = g.newImage(data)

  sprites = {}
  for i = 1, SPRITES do
    sprites[i] = { x = rand() * 800, y = rand() * 600, r = rand() * 6.28, s = 0.5 + rand() }
  end

  lines = {}
  for i = 1, LINES do
    lines[i] = string.format("Line %03d: the quick brown fox jumps!", i)
  end

  voze.physics.setMeter(30)
  world = voze.physics.newWorld(0, 9.81 * 30, true)
  local ground = voze.physics.newBody(world, 400, 590, "static")
  voze.physics.newFixture(ground, voze.physics.newRectangleShape(800, 20))
  bodies, colors = {}, {}
  for i = 1, BODIES do
    local b = voze.physics.newBody(world, 20 + (i % 25) * 30, 40 + math.floor(i / 25) * 40, "dynamic")
    voze.physics.newFixture(b, voze.physics.newRectangleShape(16, 16), 1)
    bodies[i] = b
    colors[i] = { 100 + (i * 37) % 156, 100 + (i * 91) % 156, 100 + (i * 53) % 156 }
  end
end

function voze.update(dt)
  world:update(1 / 60)
  for i = 1, SPRITES do
    local s = sprites[i]
    s.r = s.r + 0.01
  end
end

local reported = false
local frame = 0
local pixelsPath, pixelsAt = os.getenv("VOZE_FRAME_PIXELS"), tonumber(os.getenv("VOZE_FRAME_PIXELS_AT"))

-- VOZE_FRAME_PIXELS=FILE: the frame numbered VOZE_FRAME_PIXELS_AT (from 1)
-- as raw RGBA, top row first, alpha as drawn, for bench/frame.sh to compare
-- with the bare programs' frame.
local function savePixels(path)
  local shot = g.newScreenshot(true)
  local w, h = shot:getDimensions()
  local f = assert(io.open(path, "wb"))
  local row, char = {}, string.char
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, gr, b, a = shot:getPixel(x, y)
      row[x + 1] = char(r, gr, b, a)
    end
    f:write(table.concat(row))
  end
  f:close()
  local _, _, _, device = g.getRendererInfo()
  io.write("renderer=", device, "\n")
end

function voze.draw()
  local draw = g.draw
  for i = 1, SPRITES do
    local s = sprites[i]
    draw(img, s.x, s.y, s.r, s.s, s.s, 16, 16)
  end

  local print = g.print
  for i = 1, LINES do
    print(lines[i], 10 + ((i - 1) % 4) * 195, math.floor((i - 1) / 4) * 12)
  end

  for i = 1, BODIES do
    local b = bodies[i]
    local x, y = b:getPosition()
    local c = colors[i]
    g.setColor(c[1], c[2], c[3])
    g.push()
    g.translate(x, y)
    g.rotate(b:getAngle())
    g.rectangle("fill", -8, -8, 16, 16)
    g.pop()
  end
  g.setColor(255, 255, 255)

  frame = frame + 1
  if frame == pixelsAt and pixelsPath then
    savePixels(pixelsPath)
  end

  if os.getenv("VOZE_FRAME_REPORT") and not reported then
    reported = true
    io.write(string.format("drawcalls=%d\n", g.getStats().drawcalls))
    if g._getBatchedVertices then io.write(string.format("vertices=%d\n", g._getBatchedVertices())) end
  end
end
