-- Images and canvases: creation, flags, mipmaps, refresh, formats, MSAA and
-- several canvases at once.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)

local function reset()
  g.reset()
  g.origin()
  g.clear(0, 0, 0, 255)
end

t.case("canvas formats report themselves", function()
  for name, supported in pairs(g.getCanvasFormats()) do
    if supported then
      local c = g.newCanvas(4, 4, name)
      t.eq(c:getFormat(), name)
      c:renderTo(function() g.clear(255, 255, 255, 255) end)
    else
      t.raises(function() g.newCanvas(4, 4, name) end, "canvas format is not supported")
    end
  end
end)

t.case("MSAA canvases report the samples granted and resolve", function()
  local limit = g.getSystemLimits().canvasmsaa
  local c = g.newCanvas(16, 16, "normal", 4)
  t.eq(c:getMSAA(), limit >= 4 and c:getMSAA() or 0)
  t.ok(c:getMSAA() <= limit)
  local block = H.block(8, 8, 0, 255, 0)
  c:renderTo(function()
    g.clear(0, 0, 0, 255)
    g.draw(block, 4, 4)
  end)
  local d = c:newImageData()
  H.pixelIs(t, d, 6, 6, { 0, 255, 0, 255 })
  H.pixelIs(t, d, 1, 1, { 0, 0, 0, 255 })
  g.draw(c)
end)

t.case("several canvases at once through a shader", function()
  local a, b = g.newCanvas(8, 8), g.newCanvas(8, 8)
  local s = g.newShader([[
void effects(vec4 c, Image t, vec2 tc, vec2 pc) {
  voze_Canvases[0] = vec4(1.0, 0.0, 0.0, 1.0);
  voze_Canvases[1] = vec4(0.0, 1.0, 0.0, 1.0);
}]])
  if g.getSystemLimits().multicanvas < 2 then
    t.raises(function() g.setCanvas(a, b) end, "This system can't simultaneously render to 2 canvases.")
    return
  end
  g.setCanvas(a, b)
  g.clear({ 0, 0, 0, 255 }, { 0, 0, 0, 255 })
  g.setShader(s)
  g.draw(H.block(8, 8, 255, 255, 255))
  g.setShader()
  g.setCanvas()
  H.pixelIs(t, a:newImageData(), 3, 3, { 255, 0, 0, 255 })
  H.pixelIs(t, b:newImageData(), 3, 3, { 0, 255, 0, 255 })
end)

t.case("multi-canvas rendering refuses MSAA canvases", function()
  if g.getSystemLimits().multicanvas < 2 or g.getSystemLimits().canvasmsaa < 2 then
    return t.skip("no multi-canvas MSAA on this context")
  end
  local a, b = g.newCanvas(8, 8, "normal", 4), g.newCanvas(8, 8)
  t.raises(function() g.setCanvas(a, b) end, "Multi-canvas rendering is not supported with MSAA.")
  g.setCanvas()
end)

t.case("canvas filters take no mipmap mode and report what was set", function()
  local c = g.newCanvas(4, 4)
  c:setFilter("nearest", "linear")
  local mn, mg = c:getFilter()
  t.same({ mn, mg }, { "nearest", "linear" })
  t.raises(function() c:setFilter("cubic") end, "Invalid filter mode: cubic")
  t.raises(function() c:setWrap("tile") end, "Invalid wrap mode: tile")
  t.raises(function() c:setWrap("clamp", "tile") end, "Invalid wrap mode, tile")
end)

t.case("a 100x100 texture on ES 2 without NPOT keeps clamp", function()
  local c = g.newCanvas(100, 100)
  local ok = c:setWrap("repeat")
  if H.isES2() and not ok then
    t.same({ c:getWrap() }, { "clamp", "clamp" })
  else
    t.eq(ok, true)
    t.same({ c:getWrap() }, { "repeat", "repeat" })
  end
end)


local function solid(w, h, r, gg, b, a)
  return H.solidImage(w, h, r, gg, b, a)
end

t.case("an image draws its pixels, upright", function()
  reset()
  local d = solid(4, 4, 0, 0, 255)
  d:setPixel(0, 0, 255, 0, 0, 255)
  local img = g.newImage(d)
  t.same({ img:getDimensions() }, { 4, 4 })
  t.eq(img:isCompressed(), false)
  t.same(img:getFlags(), { mipmaps = false, linear = false })
  t.eq(img:getData(), d)
  img:setFilter("nearest", "nearest")
  g.draw(img, 0, 0, 0, 4, 4)
  local shot = H.shot()
  H.pixelIs(t, shot, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, shot, 5, 1, { 0, 0, 255 })
  t.eq(g.getStats().images >= 1, true)
end)

t.case("refresh uploads changed pixels", function()
  reset()
  local d = solid(4, 4, 0, 0, 255)
  local img = g.newImage(d)
  img:setFilter("nearest", "nearest")
  d:setPixel(3, 3, 0, 255, 0, 255)
  img:refresh()
  d:setPixel(0, 0, 255, 0, 0, 255)
  img:refresh(0, 0, 1, 1)
  g.draw(img, 0, 0, 0, 4, 4)
  local shot = H.shot()
  H.pixelIs(t, shot, 13, 13, { 0, 255, 0 })
  H.pixelIs(t, shot, 1, 1, { 255, 0, 0 })
  for _, r in ipairs({ { 0, 0, 5, 1 }, { -1, 0, 1, 1 }, { 0, 0, 0, 1 }, { 3, 3, 2, 1 } }) do
    t.raises(function() img:refresh(unpack(r)) end, "Invalid rectangle dimensions.")
  end
end)

local function mipmapped()
  local levels = { solid(2, 2, 0, 255, 0), solid(1, 1, 0, 0, 255) }
  local img = g.newImage(solid(4, 4, 255, 0, 0), { mipmaps = levels })
  img:setFilter("nearest", "nearest")
  img:setMipmapFilter("nearest")
  return img, levels
end

t.case("mipmap levels of distinct colours are chosen by size", function()
  reset()
  local img = mipmapped()
  t.eq(img:getFlags().mipmaps, true)
  t.same({ img:getMipmapFilter() }, { "nearest", 0 })
  t.eq(select("#", img:getData()), 3)
  g.draw(img, 0, 0)
  g.draw(img, 10, 0, 0, 0.5)
  g.draw(img, 20, 0, 0, 0.25)
  local shot = H.shot()
  H.pixelIs(t, shot, 1, 1, { 255, 0, 0 })
  H.pixelIs(t, shot, 10, 0, { 0, 255, 0 })
  H.pixelIs(t, shot, 20, 0, { 0, 0, 255 })
end)

t.case("refresh of a mipmapped image updates every level it covers", function()
  reset()
  local img, levels = mipmapped()
  -- Change texel (3, 3) of the base and the texels covering it below.
  levels[1]:setPixel(1, 1, 255, 255, 0, 255)
  levels[2]:setPixel(0, 0, 255, 0, 255, 255)
  img:refresh(3, 3, 1, 1)
  g.draw(img, 0, 0, 0, 0.5)
  g.draw(img, 10, 0, 0, 0.25)
  local shot = H.shot()
  H.pixelIs(t, shot, 1, 1, { 255, 255, 0 })
  H.pixelIs(t, shot, 10, 0, { 255, 0, 255 })
end)

t.each("mipmap level checks", {
  { name = "count", levels = function() return { solid(2, 2, 0, 0, 0) } end, base = { 8, 8 },
    msg = "Image does not have all required mipmap levels (expected 4, got 2)" },
  { name = "width", levels = function() return { solid(3, 2, 0, 0, 0), solid(1, 1, 0, 0, 0) } end, base = { 4, 4 },
    msg = "Width of image mipmap level 2 is incorrect (expected 2, got 3)" },
  { name = "height", levels = function() return { solid(2, 1, 0, 0, 0), solid(1, 1, 0, 0, 0) } end, base = { 4, 4 },
    msg = "Height of image mipmap level 2 is incorrect (expected 2, got 1)" },
}, function(row)
  t.raises(function()
    g.newImage(solid(row.base[1], row.base[2], 0, 0, 0), { mipmaps = row.levels() })
  end, row.msg)
end)

t.case("a 4096x16 image needs 13 levels", function()
  local levels = {}
  local w, h = 2048, 8
  for _ = 1, 11 do
    levels[#levels + 1] = H.image.newImageData(w, h)
    w, h = math.max(1, math.floor(w / 2)), math.max(1, math.floor(h / 2))
  end
  t.raises(function() g.newImage(H.image.newImageData(4096, 16), { mipmaps = levels }) end,
    "(expected 13, got 12)")
end)

t.case("a non-mipmapped image refuses mipmap filtering", function()
  local img = g.newImage(solid(4, 4, 0, 0, 0))
  t.raises(function() img:setMipmapFilter("linear") end, "Non-mipmapped image cannot have mipmap filtering.")
  t.same({ img:getMipmapFilter() }, { nil, 0 })
end)

t.case("an image larger than the GPU allows shows the placeholder", function()
  reset()
  local max = g.getSystemLimits().texturesize
  local img = g.newImage(H.image.newImageData(max + 2, 2))
  t.eq(img:getWidth(), max + 2)
  g.draw(img, 0, 0, 0, 32 / (max + 2), 16)
  local shot = H.shot()
  H.pixelIs(t, shot, 4, 4, { 255, 255, 255 })
  H.pixelIs(t, shot, 20, 4, { 255, 160, 160 })
  H.pixelIs(t, shot, 4, 20, { 255, 160, 160 })
end)

t.case("images load from files through voze.image", function()
  local d = solid(3, 2, 10, 20, 30)
  local fd = d:encode("png")
  local img = g.newImage(fd)
  t.same({ img:getDimensions() }, { 3, 2 })
end)

t.case("images are counted and their memory reported", function()
  collectgarbage()
  collectgarbage()
  local before = g.getStats()
  local img = g.newImage(solid(8, 8, 0, 0, 0))
  local after = g.getStats()
  t.eq(after.images, before.images + 1)
  t.eq(after.texturememory, before.texturememory + 8 * 8 * 4)
  img = nil
  collectgarbage()
  collectgarbage()
  t.eq(g.getStats().images, before.images)
end)

t.case("images and canvases come back after the context is rebuilt", function()
  reset()
  local img = g.newImage(solid(4, 4, 0, 255, 0))
  local c = H.block(4, 4, 255, 0, 0)
  H.window.setMode(64, 64)
  g.clear(0, 0, 0, 255)
  g.draw(img, 0, 0)
  g.draw(c, 10, 0)
  local shot = H.shot()
  H.pixelIs(t, shot, 1, 1, { 0, 255, 0 })
  -- Canvas contents do not survive a context loss; the canvas is cleared.
  H.pixelIs(t, shot, 11, 1, { 0, 0, 0 })
end)

t.case("a shader's texture is bound again after the context is rebuilt", function()
  reset()
  local s = g.newShader([[
extern Image other;
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return Texel(other, tc); }]])
  s:send("other", g.newImage(solid(4, 4, 0, 0, 255)))
  H.window.setMode(64, 64)
  g.clear(0, 0, 0, 255)
  g.setShader(s)
  g.draw(g.newImage(solid(4, 4, 255, 255, 255)))
  g.setShader()
  H.pixelIs(t, H.shot(), 1, 1, { 0, 0, 255 })
end)

t.case("an MSAA canvas read while it is the target is resolved first", function()
  if g.getSystemLimits().canvasmsaa < 2 then return t.skip("no MSAA canvases on this context") end
  local c = g.newCanvas(8, 8, "normal", 2)
  g.setCanvas(c)
  g.clear(0, 0, 255, 255)
  local d = c:newImageData()
  g.setCanvas()
  H.pixelIs(t, d, 4, 4, { 0, 0, 255, 255 })
end)

t.case("linear images are only kept apart with gamma correction", function()
  local img = g.newImage(solid(2, 2, 0, 0, 0), { linear = true })
  t.same(img:getFlags(), { mipmaps = false, linear = g.isGammaCorrect() })
end)

t.each("float canvases read back the rendered pixels", {
  { name = "hdr", want = { 51, 102, 204, 255 } },
  { name = "rgba16f", want = { 51, 102, 204, 255 } },
  { name = "rg16f", want = { 51, 102, 0, 255 } },
  { name = "r16f", want = { 51, 0, 0, 255 } },
  { name = "rgba32f", want = { 51, 102, 204, 255 } },
  { name = "rg11b10f", want = { 51, 102, 204, 255 } },
}, function(row)
  if not g.getCanvasFormats()[row.name] then return t.skip(row.name .. " canvases unsupported here") end
  local c = g.newCanvas(4, 4, row.name)
  c:renderTo(function() g.clear(51, 102, 204, 255) end)
  H.pixelIs(t, c:newImageData(), 1, 1, row.want)
end)

return t.done()
