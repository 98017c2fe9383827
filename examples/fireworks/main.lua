-- Particles and sound: touch (or click) the sky to launch a firework that
-- bursts where you touched. Every sound is made here, sample by sample,
-- with voze.sound.newSoundData: a rising whistle for the launch, a noisy
-- bang for the burst and a crackle after it. Leave it alone for a few
-- seconds and it puts on a show by itself. Escape quits.
--   scripts/run fireworks
local W, H
local spark            -- a soft round dot, painted in code
local rockets = {}     -- { x, y, tx, ty, speed, color, trail }
local bursts = {}      -- { ps, crackleAt }
local sounds = {}
local idle = 0
local rate = 44100

-- A mono sound of `seconds`, sample i at time t given by fn(t, i).
local function makeSound(seconds, fn)
  local n = math.floor(seconds * rate)
  local data = voze.sound.newSoundData(n, rate, 16, 1)
  for i = 0, n - 1 do
    local v = fn(i / rate, i)
    data:setSample(i, math.max(-1, math.min(1, v)))
  end
  return voze.audio.newSource(data, "static")
end

local function makeSounds()
  local rng = voze.math.newRandomGenerator(7)
  -- Launch: a sine whose pitch climbs from 600 to 1800 Hz, fading out.
  local phase = 0
  sounds.whistle = makeSound(0.7, function(t)
    phase = phase + 2 * math.pi * (600 + 1700 * t) / rate
    return math.sin(phase) * 0.25 * (1 - t / 0.7)
  end)
  -- Burst: white noise through a one-pole low-pass, with a fast decay and a
  -- low thump underneath.
  local low = 0
  sounds.bang = makeSound(1.2, function(t)
    low = low + (rng:random() * 2 - 1 - low) * 0.25
    return low * 1.6 * math.exp(-t * 5) + math.sin(2 * math.pi * 55 * t) * 0.6 * math.exp(-t * 9)
  end)
  -- Crackle: sparse clicks that thin out.
  sounds.crackle = makeSound(0.9, function(t)
    if rng:random() < 0.004 * (1 - t / 0.9) then return rng:random() * 0.8 + 0.2 end
    return 0
  end)
  local total = 0
  for _, s in pairs(sounds) do total = total + s:getDuration() end
  print(string.format("made 3 sounds, %.1f seconds of audio", total))
end

local function play(name, pitch)
  local source = sounds[name]:clone()
  source:setPitch(pitch or 1)
  source:play()
end

local function makeSpark()
  local size = 32
  local data = voze.image.newImageData(size, size)
  data:mapPixel(function(x, y)
    local dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
    local a = math.max(0, 1 - math.sqrt(dx * dx + dy * dy))
    return 255, 255, 255, math.floor(255 * a * a)
  end)
  return voze.graphics.newImage(data)
end

local function hsv(h)
  local i = math.floor(h * 6) % 6
  local f = h * 6 - math.floor(h * 6)
  local rgb = ({ { 1, f, 0 }, { 1 - f, 1, 0 }, { 0, 1, f }, { 0, 1 - f, 1 }, { f, 0, 1 }, { 1, 0, 1 - f } })[i + 1]
  return { 255 * (0.3 + 0.7 * rgb[1]), 255 * (0.3 + 0.7 * rgb[2]), 255 * (0.3 + 0.7 * rgb[3]) }
end

local function launch(tx, ty)
  ty = math.min(ty, H - 60)
  local trail = voze.graphics.newParticleSystem(spark, 200)
  trail:setParticleLifetime(0.3, 0.6)
  trail:setEmissionRate(120)
  trail:setSpeed(10, 40)
  trail:setDirection(math.pi / 2)
  trail:setSpread(0.6)
  trail:setSizes(0.35, 0.1)
  trail:setColors(255, 220, 160, 255, 255, 120, 40, 0)
  local x = tx + (voze.math.random() - 0.5) * 60
  rockets[#rockets + 1] = {
    x = x, y = H, tx = tx, ty = ty, color = hsv(voze.math.random()), trail = trail,
    vx = (tx - x) / ((H - ty) / 500), speed = 500,
  }
  play("whistle", 0.9 + voze.math.random() * 0.2)
end

local function burst(r)
  local ps = voze.graphics.newParticleSystem(spark, 400)
  ps:setPosition(r.x, r.y)
  ps:setParticleLifetime(1.0, 1.8)
  ps:setSpeed(60, 260)
  ps:setSpread(2 * math.pi)
  ps:setLinearAcceleration(0, 60, 0, 90)
  ps:setLinearDamping(0.8)
  ps:setSizes(0.9, 0.5, 0.15)
  ps:setSpin(-4, 4)
  local c = r.color
  ps:setColors(255, 255, 255, 255, c[1], c[2], c[3], 255, c[1], c[2], c[3], 0)
  ps:emit(260)
  bursts[#bursts + 1] = { ps = ps, crackleAt = 0.45 }
  play("bang", 0.8 + voze.math.random() * 0.4)
  print(string.format("boom at %d, %d", r.x, r.y))
end

function voze.load()
  W, H = voze.graphics.getDimensions()
  voze.graphics.setBackgroundColor(8, 10, 24)
  spark = makeSpark()
  makeSounds()
end

function voze.update(dt)
  idle = idle + dt
  if idle > 4 and voze.math.random() < dt * 1.5 then
    launch(W * (0.15 + 0.7 * voze.math.random()), H * (0.15 + 0.35 * voze.math.random()))
  end
  for i = #rockets, 1, -1 do
    local r = rockets[i]
    r.y = r.y - r.speed * dt
    r.x = r.x + r.vx * dt
    r.trail:setPosition(r.x, r.y)
    r.trail:update(dt)
    if r.y <= r.ty then
      burst(r)
      r.trail:stop()
      bursts[#bursts + 1] = { ps = r.trail }
      table.remove(rockets, i)
    end
  end
  for i = #bursts, 1, -1 do
    local b = bursts[i]
    b.ps:update(dt)
    if b.crackleAt then
      b.crackleAt = b.crackleAt - dt
      if b.crackleAt <= 0 then
        b.crackleAt = nil
        play("crackle", 0.9 + voze.math.random() * 0.3)
      end
    end
    if b.ps:getCount() == 0 and not b.crackleAt then table.remove(bursts, i) end
  end
end

function voze.draw()
  local g = voze.graphics
  g.setBlendMode("add")
  for _, b in ipairs(bursts) do g.draw(b.ps) end
  for _, r in ipairs(rockets) do
    g.draw(r.trail)
    g.setColor(255, 240, 200)
    g.draw(spark, r.x, r.y, 0, 0.4, 0.4, 16, 16)
  end
  g.setBlendMode("alpha")
  g.setColor(170, 180, 220)
  g.print("Touch the sky.", 12, 10)
  g.setColor(255, 255, 255)
end

function voze.touchpressed(_, x, y)
  idle = 0
  launch(x, y)
end

function voze.mousepressed(x, y, button, istouch)
  if button == 1 and not istouch then
    idle = 0
    launch(x, y)
  end
end

function voze.keypressed(key)
  if key == "escape" then voze.event.quit() end
end
