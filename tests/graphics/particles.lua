-- ParticleSystem through Lua: drawing, settings round trips and messages.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)
H.needImage(t)

local canvas = g.newCanvas(64, 64)
local white = H.block(4, 4, 255, 255, 255)

local function render(draw) return H.renderOn(canvas, draw) end

local function bright(r, gg, b) return r + gg + b > 200 end

t.case("particles draw centred on their position, coloured and sized", function()
  local ps = g.newParticleSystem(white, 10)
  ps:setParticleLifetime(10)
  ps:setPosition(20, 20)
  ps:setColors(255, 0, 0, 255)
  ps:emit(1)
  t.eq(ps:getCount(), 1)
  local img = render(function() g.draw(ps) end)
  t.same(H.bbox(img, function(r) return r > 128 end), { 18, 18, 21, 21 })
  H.pixelIs(t, img, 19, 19, { 255, 0, 0 })

  ps:setSizes(2)
  ps:update(0.01)
  img = render(function() g.draw(ps, 10, 0) end)
  t.same(H.bbox(img, bright), { 26, 16, 33, 23 })
end)

t.case("draw order follows the insert mode", function()
  local red = H.block(4, 4, 255, 0, 0)
  local ps = g.newParticleSystem(red, 10)
  ps:setParticleLifetime(10)
  ps:setPosition(10, 10)
  ps:setColors(255, 255, 255, 255)
  ps:emit(1)
  ps:setColors({ 0, 0, 0, 255 })
  ps:emit(1) -- on top: the pixel is black
  H.pixelIs(t, render(function() g.draw(ps) end), 10, 10, { 0, 0, 0 })
  ps:setInsertMode("bottom")
  t.eq(ps:getInsertMode(), "bottom")
  ps:reset()
  ps:setColors(255, 255, 255, 255)
  ps:emit(1)
  ps:setColors(0, 0, 0, 255)
  ps:emit(1) -- below: the pixel stays red
  H.pixelIs(t, render(function() g.draw(ps) end), 10, 10, { 255, 0, 0 })
end)

t.case("quads pick the part of the texture by age", function()
  local tex = g.newCanvas(8, 4)
  tex:renderTo(function()
    g.clear(255, 0, 0, 255)
    g.setScissor(4, 0, 4, 4)
    g.clear(0, 0, 255, 255)
    g.setScissor()
  end)
  local ps = g.newParticleSystem(tex, 10)
  ps:setQuads(g.newQuad(0, 0, 4, 4, 8, 4), g.newQuad(4, 0, 4, 4, 8, 4))
  t.eq(#ps:getQuads(), 2)
  t.same({ ps:getOffset() }, { 2, 2 })
  ps:setParticleLifetime(1)
  ps:setPosition(20, 20)
  ps:emit(1)
  ps:update(0.1)
  H.pixelIs(t, render(function() g.draw(ps) end), 20, 20, { 255, 0, 0 })
  ps:update(0.6)
  H.pixelIs(t, render(function() g.draw(ps) end), 20, 20, { 0, 0, 255 })
  -- Fewer quads than the particle's index: the last one there is.
  ps:setQuads({ g.newQuad(0, 0, 4, 4, 8, 4) })
  H.pixelIs(t, render(function() g.draw(ps) end), 20, 20, { 255, 0, 0 })
end)

t.case("settings round-trip", function()
  local ps = g.newParticleSystem(white)
  t.eq(ps:getBufferSize(), 1000)
  t.eq(ps:getTexture(), white)
  ps:setEmissionRate(5)
  t.eq(ps:getEmissionRate(), 5)
  ps:setEmitterLifetime(2)
  t.eq(ps:getEmitterLifetime(), 2)
  ps:setParticleLifetime(1)
  t.same({ ps:getParticleLifetime() }, { 1, 1 })
  ps:setParticleLifetime(1, 3)
  t.same({ ps:getParticleLifetime() }, { 1, 3 })
  ps:setAreaSpread("uniform", 3, 4)
  t.same({ ps:getAreaSpread() }, { "uniform", 3, 4 })
  ps:setAreaSpread()
  t.same({ ps:getAreaSpread() }, { "none", 0, 0 })
  ps:setSpeed(2)
  t.same({ ps:getSpeed() }, { 2, 2 })
  ps:setLinearAcceleration(1, 2)
  t.same({ ps:getLinearAcceleration() }, { 1, 2, 1, 2 })
  ps:setRadialAcceleration(1, 2)
  t.same({ ps:getRadialAcceleration() }, { 1, 2 })
  ps:setTangentialAcceleration(3)
  t.same({ ps:getTangentialAcceleration() }, { 3, 3 })
  ps:setLinearDamping(0.5, 1)
  t.same({ ps:getLinearDamping() }, { 0.5, 1 })
  ps:setSizes(1, 2, 3)
  t.same({ ps:getSizes() }, { 1, 2, 3 })
  ps:setSizeVariation(0.5)
  t.eq(ps:getSizeVariation(), 0.5)
  ps:setRotation(1)
  t.same({ ps:getRotation() }, { 1, 1 })
  ps:setSpin(1, 2)
  t.same({ ps:getSpin() }, { 1, 2 })
  ps:setSpinVariation(0.25)
  t.eq(ps:getSpinVariation(), 0.25)
  ps:setColors({ 255, 0, 0 }, { 0, 255, 0, 128 })
  t.same({ ps:getColors() }, { { 255, 0, 0, 255 }, { 0, 255, 0, 128 } })
  ps:setOffset(1, 2)
  t.same({ ps:getOffset() }, { 1, 2 })
  ps:setRelativeRotation(true)
  t.eq(ps:hasRelativeRotation(), true)
  ps:setPosition(3, 4)
  t.same({ ps:getPosition() }, { 3, 4 })
  ps:setDirection(1)
  ps:setSpread(2)
  t.same({ ps:getDirection(), ps:getSpread() }, { 1, 2 })
  local c = ps:clone()
  t.same({ c:getSizes() }, { 1, 2, 3 })
  t.eq(c:getCount(), 0)
  t.eq(c:type(), "ParticleSystem")
end)

t.case("emitter states through Lua", function()
  local ps = g.newParticleSystem(white, 100)
  ps:setParticleLifetime(10)
  ps:setEmitterLifetime(0.5)
  ps:setEmissionRate(10)
  t.eq(ps:isActive(), true)
  ps:update(0.6)
  t.eq(ps:isStopped(), true)
  t.eq(ps:isActive(), false)
  t.ok(ps:getCount() > 0)
  ps:start()
  ps:update(0.2)
  ps:pause()
  t.eq(ps:isPaused(), true)
  ps:reset()
  t.eq(ps:getCount(), 0)
  ps:start()
  ps:emit(-1) -- taken as unsigned: fills the buffer
  t.eq(ps:getCount(), 100)
end)

t.each("errors", {
  { name = "size", f = function() g.newParticleSystem(white, 0) end, msg = "Invalid ParticleSystem size" },
  { name = "size too big", f = function() g.newParticleSystem(white, 536870912) end, msg = "Invalid ParticleSystem size" },
  { name = "size too much memory", f = function() g.newParticleSystem(white, 536870911) end, msg = "ParticleSystem is too large" },
  { name = "buffer size", f = function() g.newParticleSystem(white, 1):setBufferSize(0) end, msg = "Invalid buffer size" },
  { name = "insert mode", f = function() g.newParticleSystem(white, 1):setInsertMode("middle") end,
    msg = "Invalid insert mode: 'middle'" },
  { name = "rate", f = function() g.newParticleSystem(white, 1):setEmissionRate(-1) end, msg = "Invalid emission rate" },
  { name = "distribution", f = function() g.newParticleSystem(white, 1):setAreaSpread("square", 1, 1) end,
    msg = "Invalid particle distribution: square" },
  { name = "spread parameters", f = function() g.newParticleSystem(white, 1):setAreaSpread("normal", -1, 1) end,
    msg = "Invalid area spread parameters (must be >= 0)" },
  { name = "spread missing", f = function() g.newParticleSystem(white, 1):setAreaSpread("normal") end,
    msg = "bad argument #2 to 'setAreaSpread'" },
  { name = "sizes", f = function() g.newParticleSystem(white, 1):setSizes(1, 2, 3, 4, 5, 6, 7, 8, 9) end,
    msg = "At most eight (8) sizes may be used." },
  { name = "size variation", f = function() g.newParticleSystem(white, 1):setSizeVariation(2) end,
    msg = "Size variation has to be between 0 and 1, inclusive." },
  { name = "colour tables", f = function()
      local c = { 1, 2, 3 }
      g.newParticleSystem(white, 1):setColors(c, c, c, c, c, c, c, c, c)
    end, msg = "At most eight (8) colors may be used." },
  { name = "colour table short", f = function() g.newParticleSystem(white, 1):setColors({ 1, 2 }) end,
    msg = "expected 4 color components" },
  { name = "colour numbers", f = function() g.newParticleSystem(white, 1):setColors(1, 2, 3, 4, 5) end,
    msg = "Expected red, green, blue, and alpha. Only got 1 of 4 components." },
  { name = "no colours", f = function() g.newParticleSystem(white, 1):setColors() end,
    msg = "Expected red, green, blue, and alpha. Only got 0 of 4 components." },
  { name = "three numbers", f = function() g.newParticleSystem(white, 1):setColors(1, 2, 3) end,
    msg = "bad argument #4 to 'setColors'" },
  { name = "too many numbers", f = function()
      local n = {}
      for i = 1, 36 do n[i] = 1 end
      g.newParticleSystem(white, 1):setColors(unpack(n))
    end, msg = "At most eight (8) colors may be used." },
  { name = "texture", f = function() g.newParticleSystem(1) end, msg = "Texture expected" },
}, function(row)
  t.raises(row.f, row.msg, row.name)
end)

return t.done()
