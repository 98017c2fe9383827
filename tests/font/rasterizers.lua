-- voze.font: the three rasterizer kinds, GlyphData and the UTF-8 errors.
local t = require("vtest")
local font = require("voze.font")
local fs = require("voze.filesystem")
local image = require("voze.image")
fs.init(arg[-1] or "voze-luatest")

-- A w x h image, transparent black, with the given {x, y, r, g, b, a} pixels.
local function imageWith(w, h, pixels)
  local d = image.newImageData(w, h)
  for _, p in ipairs(pixels or {}) do
    d:setPixel(p[1], p[2], p[3], p[4], p[5], p[6])
  end
  return d
end

local function fnt(text, name)
  return fs.newFileData(text, name or "fonts/test.fnt")
end

-- A BMFont of one 16x8 page: "A" 4x6 at (0, 0), "B" 3x8 at (5, 0).
local BMFONT = [[
info face="Test" size=8 unicode=0
common lineHeight=0 base=7 pages=1
page id=0 file="page.png"
chars count=2
char id=65 x=0 y=0 width=4 height=6 xoffset=1 yoffset=2 xadvance=5 page=0
char id=66 x=5 y=0 width=3 height=8 xoffset=0 yoffset=0 xadvance=4 page=0
kerning first=65 second=66 amount=-2
]]

local function bmpage()
  return imageWith(16, 8, { { 0, 0, 255, 0, 0, 255 }, { 7, 7, 0, 255, 0, 255 } })
end

t.case("default TrueType font at 20 px: metrics and line height", function()
  local r = font.newRasterizer(20)
  t.ok(r:getHeight() >= 20 and r:getHeight() <= 26, "height " .. r:getHeight())
  t.eq(r:getLineHeight(), math.floor(r:getHeight() * 1.25))
  t.ok(r:getAscent() > 0 and r:getDescent() < 0)
  t.ok(r:getAscent() - r:getDescent() <= r:getHeight() + 1)
  t.ok(r:getGlyphCount() > 200, "glyph count " .. r:getGlyphCount())
  t.eq(font.newTrueTypeRasterizer():getHeight(), font.newRasterizer(12):getHeight())
end)

t.case("TrueType glyphs: coverage, bearings, format", function()
  local r = font.newTrueTypeRasterizer(20, "normal")
  local g = r:getGlyphData("A")
  t.eq(g:getFormat(), "luminancealpha")
  t.eq(g:getGlyph(), 65)
  t.eq(g:getGlyphString(), "A")
  local w, h = g:getDimensions()
  t.ok(w >= 10 and w <= 16 and h >= 12 and h <= 17, w .. "x" .. h)
  t.eq(g:getSize(), w * h * 2)
  local bx, by = g:getBearing()
  t.eq(by, h, "a capital sits on the baseline")
  t.ok(g:getAdvance() >= w - 1)
  local minx, miny, bw, bh = g:getBoundingBox()
  t.same({ minx, miny, bw, bh }, { bx, h - by, w, by - (h - by) })
  -- The space has an advance and no pixels.
  local space = r:getGlyphData(32)
  t.eq(space:getWidth() * space:getHeight(), 0)
  t.eq(space:getSize(), 0)
  t.ok(space:getAdvance() > 0)
  -- A glyph string decodes only its first code point.
  t.eq(r:getGlyphData("Ab"):getGlyph(), 65)
  t.eq(font.newGlyphData(r, "\u{e9}"):getGlyphString(), "\u{e9}")
end)

t.case("mono hinting gives only fully set or clear pixels", function()
  local r = font.newTrueTypeRasterizer(16, "mono")
  local g = r:getGlyphData("@")
  local bytes = g:getString()
  local seen = {}
  for i = 2, #bytes, 2 do seen[bytes:byte(i)] = true end
  for a in pairs(seen) do t.ok(a == 0 or a == 255, "alpha " .. a) end
  t.ok(seen[255], "some pixels are set")
  -- Normal hinting anti-aliases the same glyph.
  local n = font.newTrueTypeRasterizer(16):getGlyphData("@"):getString()
  local grey = false
  for i = 2, #n, 2 do local a = n:byte(i); if a > 0 and a < 255 then grey = true end end
  t.ok(grey, "grey levels without mono")
end)

-- "L" shows the layout whatever the hinting: a stem down the left in every
-- row, a foot across the bottom, nothing at the top right. A wrong row
-- stride, bottom-first rows or reversed mono bits break one of these.
t.each("TrueType pixel layout: rows top first, bits left first, white luminance", {
  { name = "normal" }, { name = "light" }, { name = "mono" }, { name = "none" },
}, function(row)
  local g = font.newTrueTypeRasterizer(16, row.name):getGlyphData("L")
  local w, h = g:getDimensions()
  local s = g:getString()
  local function alpha(x, y) return s:byte((y * w + x) * 2 + 2) end
  t.ok(w >= 5 and h >= 10, "size " .. w .. "x" .. h)
  local white = true
  for i = 1, #s, 2 do white = white and s:byte(i) == 255 end
  t.ok(white, "every luminance byte is 255")
  for y = 0, h - 1 do
    t.ok(math.max(alpha(0, y), alpha(1, y)) >= 128, "stem in row " .. y)
  end
  t.ok(alpha(w - 1, h - 1) >= 128, "foot reaches the right")
  t.eq(alpha(w - 1, 0), 0, "top right is clear")
end)

t.case("hasGlyphs over strings and code points", function()
  local r = font.newRasterizer(12)
  t.eq(r:hasGlyphs("Hello", 65, "\u{e9}"), true)
  t.eq(r:hasGlyphs("A", 0x4e00), false)
  t.eq(r:hasGlyphs("\u{4e00}"), false)
  t.eq(r:hasGlyphs(-1), false)
end)

t.each("bad TrueType sizes and hinting", {
  { name = "zero", args = { 0 }, err = "Invalid TrueType font size: 0" },
  { name = "negative", args = { -3 }, err = "Invalid TrueType font size: -3" },
  { name = "NaN", args = { 0 / 0 }, err = "Invalid TrueType font size: 0" },
  { name = "huge", args = { 1e300 }, err = "Invalid TrueType font size: 2147483647" },
  { name = "overflowing glyphs", args = { 20000 }, err = "Invalid TrueType font size: 20000" },
  { name = "hinting", args = { 12, "fuzzy" }, err = "Invalid TrueType font hinting mode: fuzzy" },
}, function(row)
  t.raises(function() font.newTrueTypeRasterizer(unpack(row.args)) end, row.err)
end)

t.case("TrueType from a file and newRasterizer's dispatch", function()
  local f = io.open("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSe.ttf", "rb")
  local bytes = f:read("*a")
  f:close()
  local data = fs.newFileData(bytes, "VeraSe.ttf")
  local r = font.newRasterizer(data)
  t.eq(r:getHeight(), font.newTrueTypeRasterizer(data, 12):getHeight())
  t.ok(font.newRasterizer(data, 30):getHeight() > 30)
  t.eq(font.newTrueTypeRasterizer(data, 30, "light"):getLineHeight(), font.newRasterizer(data, 30):getLineHeight())
  -- BMFont text is recognised by its first word; pages are given.
  local bm = font.newRasterizer(fnt(BMFONT), { bmpage() })
  t.eq(bm:getGlyphCount(), 2)
  t.raises(function() font.newRasterizer(fs.newFileData("hello there", "notes.txt")) end,
    "Invalid font file: notes.txt")
  t.raises(function() font.newTrueTypeRasterizer(fs.newFileData("not a font", "x.ttf"), 12) end,
    "TrueType Font loading error: FT_New_Face failed")
end)

t.case("BMFont metrics, glyph pixels and kerning", function()
  local r = font.newBMFontRasterizer(fnt(BMFONT), bmpage())
  t.eq(r:getLineHeight(), 8, "lineHeight=0 takes the tallest character")
  t.eq(r:getHeight(), 8)
  t.eq(r:getAscent(), 7)
  local a = r:getGlyphData("A")
  t.eq(a:getFormat(), "rgba")
  t.same({ a:getDimensions() }, { 4, 6 })
  t.same({ a:getBearing() }, { 1, -2 })
  t.eq(a:getAdvance(), 5)
  t.eq(a:getString():sub(1, 4), "\255\0\0\255", "pixel (0,0) of the page")
  local b = r:getGlyphData(66)
  t.eq(b:getString():sub(-4), "\0\255\0\255", "pixel (7,7) of the page is B's last")
  local none = r:getGlyphData("Z")
  t.same({ none:getDimensions() }, { 0, 0 })
  t.eq(none:getAdvance(), 0)
  t.eq(r:hasGlyphs("AB"), true)
  t.eq(r:hasGlyphs("ABC"), false)
end)

local function withChar(charline, extra)
  return "info size=8" .. (extra or "") .. "\ncommon lineHeight=10 base=7\npage id=0 file=\"p.png\"\n" .. charline .. "\n"
end

t.each("BMFont character checks", {
  { name = "no characters", text = "info size=8\ncommon lineHeight=10\n",
    err = "Invalid BMFont file (no character definitions?)" },
  { name = "non-ASCII without unicode", text = withChar("char id=200 x=0 y=0 width=1 height=1 page=0"),
    err = "Invalid BMFont character id (only unicode and ASCII are supported)" },
  { name = "missing page", text = withChar("char id=65 x=0 y=0 width=1 height=1 page=3"),
    err = "Invalid BMFont character page id: 3" },
  { name = "outside the page", text = withChar("char id=65 x=16 y=0 width=1 height=1 page=0"),
    err = "Invalid coordinates for BMFont character 65." },
  { name = "too wide", text = withChar("char id=65 x=10 y=0 width=7 height=1 page=0"),
    err = "Invalid width 7 for BMFont character 65." },
  { name = "too tall", text = withChar("char id=65 x=0 y=2 width=1 height=7 page=0"),
    err = "Invalid height 7 for BMFont character 65." },
  { name = "negative width", text = withChar("char id=65 x=4 y=0 width=-3 height=1 page=0"),
    err = "Invalid width -3 for BMFont character 65." },
  { name = "negative height", text = withChar("char id=65 x=0 y=4 width=1 height=-9 page=0"),
    err = "Invalid height -9 for BMFont character 65." },
  { name = "far edge past int range", text = withChar("char id=65 x=15 y=0 width=2147483647 height=1 page=0"),
    err = "Invalid width 2147483647 for BMFont character 65." },
}, function(row)
  t.raises(function() font.newBMFontRasterizer(fnt(row.text), imageWith(16, 8)) end, row.err)
end)

t.case("BMFont: unicode ids, quoted values, pages from the filesystem", function()
  local r = font.newBMFontRasterizer(fnt(withChar("char id=200 x=0 y=0 width=2 height=2 page=0", " unicode=1")),
    { imageWith(16, 8) })
  t.eq(r:hasGlyphs(200), true)
  t.eq(r:getLineHeight(), 10)
  -- A page that is not given is read relative to the font's folder.
  t.raises(function() font.newBMFontRasterizer(fnt(BMFONT, "fonts/test.fnt")) end, "fonts/page.png")
end)

t.case("image font: separators, widths, spacing", function()
  -- Row 0: separator, A, separator, B, B, separator (separator = pixel 0,0).
  local sep = { 255, 0, 255, 255 }
  local d = imageWith(6, 3, {
    { 0, 0, unpack(sep) }, { 1, 0, 10, 20, 30, 255 }, { 2, 0, unpack(sep) },
    { 3, 0, 40, 50, 60, 255 }, { 4, 0, 70, 80, 90, 255 }, { 5, 0, unpack(sep) },
    { 4, 2, unpack(sep) },
  })
  local r = font.newImageRasterizer(d, "ABC", 2)
  t.eq(r:getGlyphCount(), 3)
  t.eq(r:getHeight(), 3)
  t.eq(r:getLineHeight(), 3)
  local a, b = r:getGlyphData("A"), r:getGlyphData("B")
  t.same({ a:getDimensions() }, { 1, 3 })
  t.same({ b:getDimensions() }, { 2, 3 })
  t.eq(a:getAdvance(), 3)
  t.eq(b:getAdvance(), 4)
  t.same({ a:getBearing() }, { 0, 0 })
  t.eq(a:getString():sub(1, 4), "\10\20\30\255")
  t.eq(b:getString():sub(1, 8), "\40\50\60\255\70\80\90\255")
  t.eq(b:getString():sub(-4), "\0\0\0\0", "separator-coloured pixels become transparent")
  t.eq(r:hasGlyphs("AB"), true)
  t.eq(r:hasGlyphs("C"), false, "the row ran out before C")
  t.eq(r:getGlyphData("C"):getWidth(), 0)
  t.eq(r:getGlyphData("C"):getAdvance(), 0)
  t.raises(function() font.newImageRasterizer(d, "A\xff") end, "UTF-8 decoding error: Invalid UTF-8")
end)

t.each("UTF-8 decoding errors", {
  { name = "malformed", s = "\xffA", err = "UTF-8 decoding error: Invalid UTF-8" },
  { name = "bad continuation", s = "\xc3A", err = "UTF-8 decoding error: Invalid UTF-8" },
  { name = "cut off", s = "\xe4\xb8", err = "UTF-8 decoding error: Not enough space" },
  { name = "surrogate", s = "\xed\xa0\x80", err = "UTF-8 decoding error: Invalid code point" },
  { name = "above U+10FFFF", s = "\xf4\x90\x80\x80", err = "UTF-8 decoding error: Invalid code point" },
}, function(row)
  local r = font.newRasterizer(12)
  t.raises(function() r:hasGlyphs("A" .. row.s) end, row.err)
  t.raises(function() r:getGlyphData(row.s) end, row.err)
end)

t.case("GlyphData of a code point without an encoding", function()
  local r = font.newRasterizer(12)
  t.raises(function() r:getGlyphData(0x110000):getGlyphString() end, "UTF-8 decoding error: Invalid code point")
  t.raises(function() r:getGlyphData(0xD800):getGlyphString() end, "UTF-8 decoding error: Invalid code point")
  t.eq(r:getGlyphData(0x10FFFF):getGlyphString(), "\xf4\x8f\xbf\xbf")
end)

t.case("bounding box keeps its computed min y", function()
  -- A BMFont glyph with bearing (1, 10) and size 5x8: minY = 8 - 10.
  local r = font.newBMFontRasterizer(fnt(withChar("char id=65 x=0 y=0 width=5 height=8 xoffset=1 yoffset=-10 page=0")),
    imageWith(16, 8))
  t.same({ r:getGlyphData("A"):getBoundingBox() }, { 1, -2, 5, 12 })
end)

return t.done()
