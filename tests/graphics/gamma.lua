-- Gamma-correct rendering: colours are converted to linear for blending and
-- back to sRGB when stored, so what the game asks for is what it reads.
local t = require("vtest")
voze._setGammaCorrect(true)
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(32, 32)

t.case("the flag reports what the framebuffer obtained", function()
  t.eq(type(g.isGammaCorrect()), "boolean")
  if H.isES2() then
    -- Mesa's ES 2 has no sRGB framebuffers: the flag is switched off.
    t.eq(g.isGammaCorrect(), false)
  end
end)

if not g.isGammaCorrect() then return t.done() end

t.case("generated shader code is gamma-correct", function()
  local _, p = g._shaderCodeToGLSL("vec4 effect(vec4 c, Image t, vec2 a, vec2 b) { return c; }")
  t.ok(p:find("#define VOZE_GAMMA_CORRECT 1", 1, true))
end)

t.case("a grey colour survives the round trip through linear space", function()
  local white = H.block(8, 8, 255, 255, 255)
  local c = g.newCanvas(8, 8)
  g.setColor(128, 128, 128)
  t.same({ g.getColor() }, { 128, 128, 128, 255 })
  c:renderTo(function()
    g.clear(0, 0, 0, 255)
    g.draw(white)
  end)
  g.setColor(255, 255, 255)
  H.pixelIs(t, c:newImageData(), 4, 4, { 128, 128, 128, 255 })
end)

return t.done()
