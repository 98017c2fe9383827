-- Compressed textures: every container and format the fixtures hold, read
-- back through a canvas after upload (level 0 and the mipmap levels), the
-- support table against what the context really accepts, and the refusals.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 64)
H.needImage(t)
local image = H.image
local fs = require("voze.filesystem")

local fixtures = assert(os.getenv("VOZE_COMPRESSED_FIXTURES"), "VOZE_COMPRESSED_FIXTURES is not set")

local function slurp(name)
  local f = assert(io.open(fixtures .. "/" .. name, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

local function filedata(name)
  return fs.newFileData(slurp(name), name)
end

local function colours(text)
  if text == "-" then return nil end
  local out = {}
  for group in text:gmatch("[^/]+") do
    local c = {}
    for n in group:gmatch("%d+") do c[#c + 1] = tonumber(n) end
    out[#out + 1] = c
  end
  return out
end

local rows = {}
for line in io.lines(fixtures .. "/list.txt") do
  local file, format, mips, w, h, cols = line:match("^(%S+) (%S+) (%d+) (%d+) (%d+) (%S+)$")
  rows[#rows + 1] = { name = file, format = format, mips = tonumber(mips), w = tonumber(w),
                      h = tonumber(h), colours = colours(cols) }
end

-- Draws img with nearest filtering at the given scale into a canvas and
-- returns its pixels.
local function render(img, scale)
  local c = g.newCanvas(32, 32)
  c:renderTo(function()
    g.clear(0, 0, 0, 0)
    -- Straight colour in, straight colour out.
    g.setBlendMode("replace", "premultiplied")
    g.draw(img, 0, 0, 0, scale, scale)
    g.setBlendMode("alpha")
  end)
  return c:newImageData()
end

-- ETC, ASTC and BC formats shift solid colours by a few steps at most.
local TOL = 8

t.each("containers read back after upload", rows, function(c)
  local data = image.newCompressedData(filedata(c.name))
  -- The FileData is garbage now: levels read in place must keep its bytes.
  collectgarbage()
  collectgarbage()
  t.eq(data:getFormat(), c.format)
  t.eq(data:getMipmapCount(), c.mips)
  t.same({ data:getDimensions() }, { c.w, c.h })
  t.ok(image.isCompressed(filedata(c.name)))

  if not g.getCompressedImageFormats()[c.format] then
    t.raises(function() g.newImage(data) end,
      "Cannot create image: " .. c.format .. " compressed images are not supported on this system.")
    return
  end

  local img = g.newImage(data, { mipmaps = c.mips > 1 })
  t.ok(img:isCompressed())
  t.eq(img:getData(), data)
  t.same({ img:getDimensions() }, { c.w, c.h })
  img:setFilter("nearest", "nearest")
  if c.mips > 1 then img:setMipmapFilter("nearest") end

  local px = render(img, 1)
  -- Quadrant centres of level 0, in reading order.
  local qx, qy = math.floor(c.w / 4), math.floor(c.h / 4)
  local spots = { { qx, qy }, { c.w - 1 - qx, qy }, { qx, c.h - 1 - qy }, { c.w - 1 - qx, c.h - 1 - qy } }
  for i = 1, 4 do
    H.pixelIs(t, px, spots[i][1], spots[i][2], c.colours[i], TOL, c.name .. " quadrant " .. i)
  end
  -- Further colours are the solid mipmap levels 1, 2, ...: drawn at 1/2^n
  -- size, the level's colour must show.
  for level = 1, #c.colours - 4 do
    local scaled = render(img, 1 / 2 ^ level)
    H.pixelIs(t, scaled, 0, 0, c.colours[4 + level], TOL, c.name .. " level " .. (level + 1))
  end
end)

-- A KTX file of w x h with zero blocks for a GL internal format: every
-- block format accepts any bits, so uploading it tests only the support.
local function u32(n)
  return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256)
end
local function ktx(internal, bytes, w, h)
  w, h = w or 8, h or 8
  local ident = string.char(0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A)
  return ident .. u32(0x04030201) .. u32(0) .. u32(1) .. u32(0) .. u32(internal) .. u32(0x1907)
    .. u32(w) .. u32(h) .. u32(0) .. u32(0) .. u32(1) .. u32(1) .. u32(0)
    .. u32(bytes) .. string.rep("\0", bytes)
end

-- Name, GL internal format in KTX files, bytes of an 8x8 image.
local formats = {
  { "DXT1", 0x83F0, 32 }, { "DXT3", 0x83F2, 64 }, { "DXT5", 0x83F3, 64 },
  { "BC4", 0x8DBB, 32 }, { "BC4s", 0x8DBC, 32 }, { "BC5", 0x8DBD, 64 }, { "BC5s", 0x8DBE, 64 },
  { "BC6h", 0x8E8F, 64 }, { "BC6hs", 0x8E8E, 64 }, { "BC7", 0x8E8C, 64 },
  { "PVR1rgb2", 0x8C01, 32 }, { "PVR1rgb4", 0x8C00, 32 }, { "PVR1rgba2", 0x8C03, 32 }, { "PVR1rgba4", 0x8C02, 32 },
  { "ETC1", 0x8D64, 32 }, { "ETC2rgb", 0x9274, 32 }, { "ETC2rgba", 0x9278, 64 }, { "ETC2rgba1", 0x9276, 32 },
  { "EACr", 0x9270, 32 }, { "EACrs", 0x9271, 32 }, { "EACrg", 0x9272, 64 }, { "EACrgs", 0x9273, 64 },
}
local astc = { { 4, 4 }, { 5, 4 }, { 5, 5 }, { 6, 5 }, { 6, 6 }, { 8, 5 }, { 8, 6 }, { 8, 8 }, { 10, 5 },
               { 10, 6 }, { 10, 8 }, { 10, 10 }, { 12, 10 }, { 12, 12 } }
for i, b in ipairs(astc) do
  formats[#formats + 1] = { "ASTC" .. b[1] .. "x" .. b[2], 0x93B0 + i - 1,
                            math.ceil(8 / b[1]) * math.ceil(8 / b[2]) * 16 }
end

t.case("the support table names all 36 formats and nothing else", function()
  local n = 0
  for name, supported in pairs(g.getCompressedImageFormats()) do
    n = n + 1
    t.eq(type(supported), "boolean", name)
  end
  t.eq(n, #formats)
end)

t.each("the support table matches what uploads", formats, function(f)
  local name, internal, bytes = f[1], f[2], f[3]
  local data = image.newCompressedData(fs.newFileData(ktx(internal, bytes), name .. ".ktx"))
  t.eq(data:getFormat(), name)
  if g.getCompressedImageFormats()[name] then
    local img = g.newImage(data)
    render(img, 1)
  else
    t.raises(function() g.newImage(data) end,
      "Cannot create image: " .. name .. " compressed images are not supported on this system.")
  end
end)

t.case("this driver's formats are reported", function()
  -- Mesa offers S3TC, ETC1 and ASTC in both context versions, RGTC, BPTC,
  -- ETC2 and EAC only from ES 3; PVRTC never.
  local f = g.getCompressedImageFormats()
  t.ok(f.DXT1 and f.DXT5 and f.ETC1 and f.ASTC4x4, "S3TC, ETC1 and ASTC")
  t.eq(f.PVR1rgba4, false)
  if H.isGLES() and not H.isES2() then
    t.ok(f.BC4 and f.BC5 and f.BC7 and f.BC6h and f.ETC2rgb and f.EACrg, "ES 3.2: RGTC, BPTC, ETC2 and EAC")
  elseif H.isES2() then
    t.ok(not f.BC4 and not f.BC7 and not f.ETC2rgb, "ES 2: no RGTC, BPTC or ETC2")
  end
end)

t.case("files load by name straight into images", function()
  fs.init(arg[-1] or "voze-luatest")
  fs.setSource(fixtures)
  local img = g.newImage("ktx_dxt1.ktx", { mipmaps = true })
  t.ok(img:isCompressed())
  t.eq(select("#", img:getData()), 1)
  t.eq(img:getFlags().mipmaps, true)
  t.eq(g.newImage("quads.png"):isCompressed(), false)
  -- The level made from the file lets its temporary proxy go at once: the
  -- image's data is still there, through a new one, and still draws.
  collectgarbage()
  local data = img:getData()
  t.eq(data:getFormat(), "DXT1")
  t.eq(data:getMipmapCount(), 4)
  t.eq(img:getData(), data)
  render(img, 1)
  t.eq(g.newImage("quads.png"):getData():getWidth(), g.newImage("quads.png"):getWidth())
end)

t.case("mipmap requests on compressed data", function()
  -- A single level drops the flag; a partial chain is refused.
  local single = image.newCompressedData(filedata("nv_bc1.dds"))
  t.eq(g.newImage(single, { mipmaps = true }):getFlags().mipmaps, false)
  local bytes = slurp("ktx_dxt1.ktx")
  -- Claim 2 levels of the 4 an 8x8 image needs.
  local partial = bytes:sub(1, 56) .. u32(2) .. bytes:sub(61)
  local data = image.newCompressedData(fs.newFileData(partial, "partial.ktx"))
  t.eq(data:getMipmapCount(), 2)
  t.raises(function() g.newImage(data, { mipmaps = true }) end,
    "Image cannot have mipmaps: compressed image data does not have all required mipmap levels (expected 4, got 2)")
  -- Without the flag only the first level is used.
  t.eq(g.newImage(data):getFlags().mipmaps, false)
end)

t.case("levels given one by one must share a format", function()
  local function level(internal, size, bytes)
    return image.newCompressedData(fs.newFileData(ktx(internal, bytes, size, size), size .. ".ktx"))
  end
  local top = level(0x83F0, 8, 32)
  local dxt = { level(0x83F0, 4, 8), level(0x83F0, 2, 8), level(0x83F0, 1, 8) }
  local img = g.newImage(top, { mipmaps = dxt })
  t.eq(select("#", img:getData()), 4)
  t.raises(function() g.newImage(top, { mipmaps = { dxt[1], dxt[2] } }) end,
    "Image does not have all required mipmap levels (expected 4, got 3)")
  t.raises(function() g.newImage(top, { mipmaps = { level(0x8DBB, 4, 8), dxt[2], dxt[3] } }) end,
    "All image mipmap levels must have the same format.")
end)

t.each("refusals keep their messages", {
  { "pvr3_cube.pvr", "Cubemap textures in PVR files are not supported." },
  { "nowhere.dds", "" },
}, function(c)
  if c[2] == "" then
    t.raises(function() image.newCompressedData(c[1]) end)
  else
    t.raises(function() image.newCompressedData(filedata(c[1])) end, c[2])
  end
end)

t.case("data queries", function()
  local d = image.newCompressedData(filedata("ktx_dxt1.ktx"))
  t.same({ d:getDimensions(3) }, { 2, 2 })
  t.eq(d:getWidth(4), 1)
  t.raises(function() d:getWidth(5) end, "Mipmap level 5 does not exist")
  t.raises(function() d:getHeight(0) end, "Mipmap level 0 does not exist")
  t.raises(function() d:getHeight(0 / 0) end, "does not exist")
  -- The block holds every level, padding included.
  t.eq(d:getSize(), 32 + 8 + 8 + 8)
  t.eq(#d:getString(), d:getSize())
  t.raises(function() image.newCompressedData(fs.newFileData("not an image at all", "x.txt")) end,
    "Could not parse compressed data: Unknown format.")
  t.eq(image.isCompressed(fs.newFileData("not an image at all", "x.txt")), false)
end)

return t.done()
