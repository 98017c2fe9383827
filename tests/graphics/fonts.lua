-- Fonts and text: layout read back as pixels from an image font of known
-- widths, the default TrueType font's metrics, Text objects and atlases.
local t = require("vtest")
-- "nojit": the JIT off before the graphics module opens, so draw(text, ...)
-- is always the C function, not the compiled path the JIT takes.
if arg[1] == "nojit" then
  jit.off()
end
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 32)
local image = require("voze.image")

local SEP = { 255, 0, 255, 255 }

-- An image font 4 px high: "a" 2 px, "b" 3 px, " " 2 px (transparent),
-- "c" 1 px; glyph pixels are white.
local function imageFont(extraspacing)
  return H.imageFont({ { "a", 2, true }, { "b", 3, true }, { " ", 2, false }, { "c", 1, true } }, extraspacing)
end

-- The columns of row y (of a fresh screenshot) whose pixels are lit.
local row = H.litRow

local function draw(fn)
  g.clear(0, 0, 0)
  g.setColor(255, 255, 255)
  fn()
end

t.case("image font metrics", function()
  local f = imageFont()
  t.eq(f:getHeight(), 4)
  t.eq(f:getBaseline(), 0)
  t.eq(f:getWidth("ab"), 5)
  t.eq(f:getWidth("a b"), 7)
  t.eq(f:getWidth("ab\nbbb\n"), 9, "the widest line")
  t.eq(f:getWidth(""), 0)
  t.eq(imageFont(1):getWidth("a b"), 10, "extra spacing joins every advance")
  t.eq(f:hasGlyphs("ab", 99), true)
  t.eq(f:hasGlyphs("z"), false)
end)

t.each("wrapping tables", {
  { name = "at a space", text = "aa bb", wrap = 8, lines = { "aa ", "bb" }, width = 6 },
  { name = "trailing space not counted", text = "aa bb", wrap = 8, widths = true, lines = { "aa ", "bb" }, width = 6 },
  { name = "inside a long word", text = "bbbb", wrap = 7, lines = { "bb", "bb" }, width = 6 },
  { name = "first character too wide is dropped", text = "bab", wrap = 2, lines = { "a" }, width = 2 },
  { name = "newlines", text = "a\n\nb", wrap = 100, lines = { "a", "", "b" }, width = 3 },
  { name = "fits", text = "ab ab", wrap = 12, lines = { "ab ab" }, width = 12 },
  { name = "coloured text", text = { { 255, 0, 0 }, "aa ", { 0, 255, 0 }, "bb" }, wrap = 8, lines = { "aa ", "bb" }, width = 6 },
}, function(c)
  local f = imageFont()
  local width, lines = f:getWrap(c.text, c.wrap)
  t.same(lines, c.lines)
  t.eq(width, c.width)
end)

t.each("printf alignment as pixels", {
  { name = "left", text = "a", align = "left", wrap = 10, want = "##.............." },
  { name = "center", text = "a", align = "center", wrap = 10, want = "....##.........." },
  { name = "right", text = "a", align = "right", wrap = 10, want = "........##......" },
  { name = "justify", text = "a b", align = "justify", wrap = 11, want = "##......###....." },
  { name = "justify single line without space", text = "ab", align = "justify", wrap = 11, want = "#####..........." },
  { name = "default is left", text = "ab", wrap = 10, want = "#####..........." },
}, function(c)
  local f = imageFont()
  g.setFont(f)
  draw(function() g.printf(c.text, 0, 2, c.wrap, c.align) end)
  t.eq(row(3), c.want)
  t.eq(row(1), string.rep(".", 16), "nothing above the text")
end)

t.case("printf wraps onto the next line; print keeps newlines", function()
  local f = imageFont()
  g.setFont(f)
  draw(function() g.printf("aa bb", 0, 0, 8, "right") end)
  t.eq(row(1), "....####........", "the first line's width excludes its trailing space")
  t.eq(row(5), "..######........")
  draw(function() g.print("ab\nc", 3, 0) end)
  t.eq(row(0), "...#####........")
  t.eq(row(4), "...#............")
  draw(function() g.print("a\nc", 0, 0) end)
  t.eq(row(4), "#...............")
  -- The line height factor scales the step between lines, also of a text
  -- printed before.
  f:setLineHeight(2)
  t.eq(f:getLineHeight(), 2)
  draw(function() g.print("a\nc", 0, 0) end)
  t.eq(row(4), "................")
  t.eq(row(8), "#...............")
end)

t.case("coloured segments", function()
  g.setFont(imageFont())
  draw(function() g.print({ { 255, 0, 0 }, "a", { 0, 255, 0 }, "b" }, 0, 0) end)
  local img = H.shot()
  H.pixelIs(t, img, 0, 1, { 255, 0, 0 })
  H.pixelIs(t, img, 3, 1, { 0, 255, 0 })
  -- The same string in other colours.
  draw(function() g.print({ { 0, 0, 255 }, "a", { 255, 0, 0 }, "b" }, 0, 0) end)
  img = H.shot()
  H.pixelIs(t, img, 0, 1, { 0, 0, 255 })
  H.pixelIs(t, img, 3, 1, { 255, 0, 0 })
  -- The current colour multiplies the segment colours.
  g.clear(0, 0, 0)
  g.setColor(255, 255, 255, 255)
  g.setColor(0, 0, 255)
  g.print({ { 255, 255, 255 }, "a" }, 0, 0)
  H.pixelIs(t, H.shot(), 0, 1, { 0, 0, 255 })
  g.setColor(255, 255, 255)
  -- A transform moves and scales the text.
  draw(function() g.print("c", 4, 0, 0, 2, 1) end)
  t.eq(row(1), "....##..........")
end)

-- Stops the collector after a full collection, for cases that compare the
-- texture memory before and after: fonts of earlier cases that it would free
-- in between take their atlases off the total. restartCollector() ends it.
local function quietCollector()
  collectgarbage()
  collectgarbage()
  collectgarbage("stop")
end

local function restartCollector()
  collectgarbage("restart")
end

-- An image font whose "x" (3x4) has a red top-left, a blue top-right and a
-- green bottom-right pixel on white, and whose "y" is one white column: a
-- quad with a corner or a texture coordinate in the wrong place moves or
-- loses these pixels.
local function patternFont(glyphs)
  local d = image.newImageData(7, 4)
  for y = 0, 3 do
    d:setPixel(0, y, unpack(SEP))
    for x = 1, 3 do d:setPixel(x, y, 255, 255, 255, 255) end
    d:setPixel(4, y, unpack(SEP))
    d:setPixel(5, y, 255, 255, 255, 255)
    d:setPixel(6, y, unpack(SEP))
  end
  d:setPixel(1, 0, 255, 0, 0, 255)
  d:setPixel(3, 0, 0, 0, 255, 255)
  d:setPixel(3, 3, 0, 255, 0, 255)
  return g.newImageFont(d, glyphs or "xy")
end

t.each("glyph pixels keep their place and take the colour of their segment", {
  { name = "white", text = "yx", want = { { 3, 1, { 255, 0, 0 } }, { 5, 1, { 0, 0, 255 } }, { 5, 4, { 0, 255, 0 } }, { 4, 2, { 255, 255, 255 } }, { 2, 4, { 255, 255, 255 } } } },
  { name = "coloured after white", text = { { 255, 255, 255 }, "y", { 255, 0, 255 }, "x" },
    want = { { 2, 2, { 255, 255, 255 } }, { 3, 1, { 255, 0, 0 } }, { 5, 4, { 0, 0, 0 } }, { 4, 2, { 255, 0, 255 } } } },
  { name = "two colours, then again", text = { { 0, 255, 255 }, "x", { 255, 255, 0 }, "yx" },
    want = { { 2, 2, { 0, 255, 255 } }, { 2, 1, { 0, 0, 0 } }, { 4, 4, { 0, 255, 0 } }, { 5, 2, { 255, 255, 0 } }, { 6, 1, { 255, 0, 0 } }, { 8, 1, { 0, 0, 0 } }, { 7, 3, { 255, 255, 0 } } } },
  { name = "longer than print keeps", text = "x" .. string.rep("y", 300),
    want = { { 2, 1, { 255, 0, 0 } }, { 4, 1, { 0, 0, 255 } }, { 4, 4, { 0, 255, 0 } }, { 3, 2, { 255, 255, 255 } }, { 40, 2, { 255, 255, 255 } } } },
  { name = "a glyph beyond Latin-1 for y", glyphs = "x\xe2\x82\xac", text = "\xe2\x82\xacx\xe2\x82\xacx",
    want = { { 2, 2, { 255, 255, 255 } }, { 3, 1, { 255, 0, 0 } }, { 5, 4, { 0, 255, 0 } }, { 6, 2, { 255, 255, 255 } }, { 7, 1, { 255, 0, 0 } } } },
  { name = "after a newline", text = "y\nyx", want = { { 2, 2, { 255, 255, 255 } }, { 3, 5, { 255, 0, 0 } }, { 5, 8, { 0, 255, 0 } } } },
}, function(c)
  g.setFont(patternFont(c.glyphs))
  -- print keeps layouts: each text twice, the second time from the kept one.
  for pass = 1, 2 do
    draw(function() g.print(c.text, 2, 1) end)
    local img = H.shot()
    for _, w in ipairs(c.want) do
      H.pixelIs(t, img, w[1], w[2], w[3], 2, "pass " .. pass)
    end
  end
end)

-- A kept layout goes into the batch from vertices converted once: the
-- second print of a text must give the pixels of the first, which laid it
-- out, under every colour and transform the batch treats apart.
t.each("print of a kept text draws what its first print drew", {
  { name = "plain move", color = { 255, 255, 255 } },
  { name = "plain move, setColor in bytes", color = { 200, 100, 50, 180 } },
  { name = "plain move, coloured text", color = { 255, 255, 255 }, text = { { 0, 255, 255 }, "tekst", { 255, 128, 0 }, " twee" } },
  { name = "coloured text under setColor", color = { 100, 200, 250 }, text = { { 0, 255, 255 }, "tekst", { 255, 128, 0 }, " twee" } },
  { name = "rotated and scaled", color = { 255, 255, 255 }, r = 0.3, s = 1.5 },
  { name = "rotated under setColor", color = { 90, 160, 30 }, r = -0.2, s = 0.8 },
}, function(c)
  g.setFont(g.newFont(12))
  local shots = {}
  for pass = 1, 2 do
    g.clear(0, 0, 0)
    g.setColor(c.color)
    g.print(c.text or "Kept text 123", 3.25, 2.5, c.r or 0, c.s or 1)
    g.setColor(255, 255, 255)
    shots[pass] = H.shot():getString()
  end
  t.eq(shots[1]:find("[\1-\254]") ~= nil, true, "the text is drawn")
  t.eq(shots[2] == shots[1], true, "second print differs from the first")
end)

-- getWrap hands back the decoded code points encoded again: text goes
-- through the decoder unchanged wherever its multi-byte characters fall
-- among runs of ASCII, and an error after a long ASCII run still raises.
t.each("decoding long text", {
  { name = "ASCII only", s = "0123456789abcdefghijklmnopqrstuvwxyz" },
  { name = "two bytes at the start", s = "\xc3\xa9bcdefghijklmnop" },
  { name = "two bytes at the end of a block", s = "abcdefg\xc3\xa9ijklmnopq" },
  { name = "three bytes across blocks", s = "abcdefgh\xe2\x82\xacijklmnopqrstu" },
  { name = "four bytes after two blocks", s = "abcdefghijklmnop\xf0\x9f\x98\x80xyz" },
  { name = "only multi-byte", s = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" },
  { name = "bad byte after a block", s = "abcdefghij\xff", err = "UTF-8 decoding error: Invalid UTF-8" },
  { name = "cut off after two blocks", s = "abcdefghijklmnop\xe2\x82", err = "UTF-8 decoding error: Not enough space" },
}, function(c)
  local f = g.getFont()
  if c.err then
    t.raises(function() f:getWrap(c.s, 1e9) end, c.err)
    t.raises(function() g.print(c.s, 0, 0) end, c.err)
  else
    local _, lines = f:getWrap(c.s, 1e9)
    t.same(lines, { c.s })
    g.print(c.s, 0, 0)
  end
end)

t.case("print tells apart kept texts alike at both ends and in the middle", function()
  g.setFont(patternFont())
  -- 40 characters: the same first, middle and last eight; an "x" at 10 in
  -- one of them only.
  local a = string.rep("y", 10) .. "x" .. string.rep("y", 29)
  local b = string.rep("y", 40)
  for pass = 1, 2 do
    for _, c in ipairs({ { a, { 255, 0, 0 } }, { b, { 255, 255, 255 } } }) do
      draw(function() g.print(c[1], 2, 1) end)
      H.pixelIs(t, H.shot(), 12, 1, c[2], 2, "pass " .. pass)
    end
  end
end)

t.case("print keeps hundreds of texts and drops the oldest without mixing them up", function()
  g.setFont(patternFont())
  -- 700 distinct texts, more than are kept: an "x" at a place of its own in
  -- each. Printed in three rounds, so later rounds find some kept and some
  -- dropped; every 37th is checked.
  local function text(i)
    local bits = {}
    for b = 0, 9 do bits[#bits + 1] = math.floor(i / 2 ^ b) % 2 == 1 and "x" or "y" end
    return string.rep("y", i % 20 + 1) .. "xyyy" .. table.concat(bits)
  end
  for pass = 1, 3 do
    for i = 1, 700 do
      if i % 37 == 0 then
        draw(function() g.print(text(i), 2, 1) end)
        local img = H.shot()
        -- "y" is one column wide, "x" three with a red top-left pixel.
        local k = i % 20
        H.pixelIs(t, img, 3 + k, 1, { 255, 0, 0 }, 2, "text " .. i .. " pass " .. pass)
        H.pixelIs(t, img, 2 + k, 1, { 255, 255, 255 }, 2, "text " .. i .. " pass " .. pass)
        H.pixelIs(t, img, 6 + k, 1, { 255, 255, 255 }, 2, "text " .. i .. " pass " .. pass)
      else
        g.print(text(i), 2, 40)
      end
    end
  end
end)

t.each("print's transform arguments", {
  { name = "x and y", args = { 4, 0 }, row1 = "....#...........", row6 = "................" },
  { name = "sy follows sx", args = { 4, 0, 0, 2 }, row1 = "....##..........", row6 = "....##.........." },
  { name = "sy of its own", args = { 4, 0, 0, 2, 1 }, row1 = "....##..........", row6 = "................" },
  { name = "nil angle", args = { 4, 0, nil, 2 }, row1 = "....##..........", row6 = "....##.........." },
  { name = "origin", args = { 0, 0, 0, 1, 1, -4 }, row1 = "....#...........", row6 = "................" },
  { name = "shear", args = { 4, 0, 0, 1, 1, 0, 0, 0, 0 }, row1 = "....#...........", row6 = "................" },
}, function(c)
  g.setFont(imageFont())
  draw(function() g.print("c", unpack(c.args, 1, table.maxn(c.args))) end)
  t.eq(row(1), c.row1)
  t.eq(row(6), c.row6)
end)

t.each("print refuses", {
  { name = "a string for y", fn = function() g.print("c", 0, "y") end, err = "bad argument #3" },
  { name = "a table for sx", fn = function() g.print("c", 0, 0, 0, {}) end, err = "bad argument #5" },
  { name = "a table for ky", fn = function() g.print("c", 0, 0, 0, 1, 1, 0, 0, 0, {}) end, err = "bad argument #10" },
  { name = "a boolean text", fn = function() g.print(true) end, err = "bad argument #1" },
  { name = "a colour that is not a number", fn = function() g.print({ { "red" }, "c" }) end,
    err = "bad argument #1 to 'print' (number expected for colour component 1 of entry 1, got string)" },
  { name = "a missing blue in a later colour", fn = function() g.print({ "a", { 1, 2 }, "c" }) end,
    err = "bad argument #1 to 'print' (number expected for colour component 3 of entry 2, got nil)" },
  { name = "a bad alpha in printf", fn = function() g.printf({ { 1, 2, 3, {} }, "c" }, 0, 0, 100) end,
    err = "bad argument #1 to 'printf' (number expected for colour component 4 of entry 1, got table)" },
}, function(c)
  t.raises(c.fn, c.err)
end)

t.case("default font", function()
  g.reset()
  local f = g.getFont()
  t.eq(g.getFont(), f, "made once")
  t.eq(f:getHeight(), require("voze.font").newRasterizer(12):getHeight())
  t.eq(f:getBaseline(), math.floor(f:getHeight() / 1.25 + 0.5))
  g.setFont(f)
  draw(function() g.print("Hello", 10, 10) end)
  local bb = H.bbox(H.shot(), function(r) return r > 128 end)
  t.ok(bb, "text drawn")
  if bb then
    t.ok(bb[1] >= 10 and bb[1] <= 12 and bb[3] - bb[1] + 1 <= f:getWidth("Hello"), "x range " .. bb[1] .. ".." .. bb[3])
    t.ok(bb[2] >= 10 and bb[4] < 10 + f:getHeight() + 2, "y range " .. bb[2] .. ".." .. bb[4])
  end
  -- Kerning: Vera pulls T and o together.
  t.ok(f:getWidth("To") < f:getWidth("T") + f:getWidth("o"), "kerning applied")
  -- No tab glyph: four spaces.
  if not f:hasGlyphs(9) then
    t.eq(f:getWidth("\t"), 4 * f:getWidth(" "))
  end
  t.eq(g.newFont(20):getHeight(), require("voze.font").newRasterizer(20):getHeight())
end)

t.case("atlas starts by the font size", function()
  quietCollector()
  local before = g.getStats().texturememory
  local f12 = g.newFont(12)
  t.eq(g.getStats().texturememory - before, 128 * 128 * 2)
  local f40 = g.newFont(40)
  t.eq(g.getStats().texturememory - before, 128 * 128 * 2 + 256 * 256 * 2)
  restartCollector()
  t.eq(g.getStats().fonts >= 2, true)
  f12, f40 = nil, nil
end)

-- Every printable code point of Latin-1 and beyond, for filling atlases.
local function manyGlyphs(n, from)
  local s = {}
  for c = from or 33, (from or 33) + n - 1 do s[#s + 1] = require("utf8").char(c) end
  return table.concat(s)
end

t.case("Text objects", function()
  local f = imageFont()
  local txt = g.newText(f, "ab")
  t.same({ txt:getDimensions() }, { 5, 4 })
  t.eq(txt:add("a", 0, 10), 2)
  t.eq(txt:getWidth(), 2, "the entry added last")
  t.eq(txt:getWidth(1), 5)
  t.eq(txt:getWidth(7), 0)
  t.eq(txt:addf("aa bb", 8, "left", 0, 20), 3)
  t.same({ txt:getDimensions(3) }, { 6, 8 })
  t.eq(txt:getFont(), f)

  draw(function() g.draw(txt, 2, 0) end)
  t.eq(row(1), "..#####.........")
  t.eq(row(11), "..##............")
  t.eq(row(25), "..######........")

  txt:set("c")
  t.eq(txt:getWidth(), 1)
  t.eq(txt:getWidth(2), 0, "set replaces every entry")
  txt:setf("ab", 10, "right")
  draw(function() g.draw(txt, 0, 0) end)
  t.eq(row(1), ".....#####......")
  txt:set(nil)
  t.eq(txt:getWidth(), 0)
  txt:add("a")
  txt:clear()
  t.eq(txt:getWidth(), 0)
  draw(function() g.draw(txt, 0, 0) end)
  t.eq(row(1), string.rep(".", 16), "a cleared text draws nothing")
  t.raises(function() txt:setf("a", 10, "middle") end, "Invalid align mode: middle")
  t.raises(function() g.printf("a", 0, 0, 10, "middle") end, "Incorrect alignment: middle")
end)

t.case("atlas growth re-lays out older text", function()
  local f = g.newFont(24)
  local txt = g.newText(f, "Ag")
  g.setColor(255, 255, 255)
  draw(function() g.draw(txt, 0, 0) end)
  local want = row(14, 32) .. row(20, 32)
  g.setFont(f)
  draw(function() g.print("Ag", 0, 0) end)
  t.eq(row(14, 32) .. row(20, 32), want)
  quietCollector()
  local mem = g.getStats().texturememory
  -- Enough new glyphs to outgrow the first atlas.
  f:getWidth(manyGlyphs(300, 0xA1))
  t.ok(g.getStats().texturememory > mem, "the atlas grew")
  restartCollector()
  draw(function() g.draw(txt, 0, 0) end)
  t.eq(row(14, 32) .. row(20, 32), want)
  -- Printed again after the growth, laid out again.
  draw(function() g.print("Ag", 0, 0) end)
  t.eq(row(14, 32) .. row(20, 32), want)
end)

t.case("a full 4096 atlas gets a second texture", function()
  local limit = math.min(4096, g.getSystemLimits().texturesize)
  quietCollector()
  local before = g.getStats().texturememory
  local f = g.newFont(400)
  -- Large glyphs fill the atlas quickly.
  local chunk = manyGlyphs(40, 0x41)
  local n = 0
  while g.getStats().texturememory - before <= limit * limit * 2 and n < 12 do
    f:getWidth(manyGlyphs(40, 0x100 + n * 40))
    n = n + 1
  end
  local grown = g.getStats().texturememory - before
  restartCollector()
  t.eq(grown, 2 * limit * limit * 2, "two atlases of the largest size")
  g.setFont(f)
  g.clear(0, 0, 0)
  g.print(chunk, 0, 0)
  f = nil
  collectgarbage()
  collectgarbage()
end)

t.case("a glyph wider than the atlas grows it instead of overflowing", function()
  -- A BMFont of line height 8 starts with a 128x128 atlas; its one glyph is
  -- 300 px wide: red at the left end, green at the right (20 px each).
  local page = image.newImageData(512, 4)
  for x = 0, 299 do
    for y = 0, 3 do page:setPixel(x, y, 255, 255, 255, 255) end
  end
  for y = 0, 3 do
    for x = 0, 19 do
      page:setPixel(x, y, 255, 0, 0, 255)
      page:setPixel(299 - x, y, 0, 255, 0, 255)
    end
  end
  local fnt = require("voze.filesystem").newFileData(
    "info size=8\ncommon lineHeight=8 base=4\nchar id=65 x=0 y=0 width=300 height=4 xadvance=300 page=0\n", "wide.fnt")
  quietCollector()
  local before = g.getStats().texturememory
  local f = g.newFont(require("voze.font").newBMFontRasterizer(fnt, page))
  t.eq(g.getStats().texturememory - before, 128 * 128 * 4)
  t.eq(f:getWidth("A"), 300)
  t.eq(g.getStats().texturememory - before, 512 * 256 * 4, "grown until the glyph fits")
  restartCollector()
  f:setFilter("nearest", "nearest")
  g.setFont(f)
  g.clear(0, 0, 0)
  g.print("A", 0, 0, 0, 0.2, 1)
  local img = H.shot()
  H.pixelIs(t, img, 1, 1, { 255, 0, 0 }, 2, "left end")
  H.pixelIs(t, img, 58, 1, { 0, 255, 0 }, 2, "right end")
  H.pixelIs(t, img, 61, 1, { 0, 0, 0 }, 2, "past the end")
  H.pixelIs(t, img, 30, 1, { 255, 255, 255 }, 2, "middle")
end)

t.each("refused fonts and text", {
  { name = "glyph taller than any atlas", fn = function() g.newFont(6000):getWidth("A") end,
    err = "does not fit the largest font texture" },
  { name = "a print whose layout failed fails again", fn = function()
      -- print keeps layouts: a failed one must not be kept as if done.
      local prev = g.getFont()
      g.setFont(g.newFont(6000))
      local first = pcall(g.print, "A")
      local _, err = pcall(g.print, "A")
      g.setFont(prev)
      assert(not first, "the first print raised")
      error(err, 0)
    end, err = "does not fit the largest font texture" },
  { name = "invalid UTF-8 printed", fn = function() g.print("a\xff") end, err = "UTF-8 decoding error: Invalid UTF-8" },
  { name = "invalid UTF-8 printed in colour", fn = function() g.print({ { 255, 0, 0 }, "abcdefghij\xff" }) end,
    err = "UTF-8 decoding error: Invalid UTF-8" },
  { name = "cut off UTF-8 measured", fn = function() g.getFont():getWidth("\xe4\xb8") end,
    err = "UTF-8 decoding error: Not enough space" },
  { name = "surrogate in a Text", fn = function() g.newText(g.getFont(), "\xed\xa0\x80") end,
    err = "UTF-8 decoding error: Invalid code point" },
  { name = "fallback of another type", fn = function() g.newFont(12):setFallbacks(imageFont()) end,
    err = "Font fallbacks must be of the same font type." },
  { name = "bad size", fn = function() g.newFont(0) end, err = "Invalid TrueType font size: 0" },
  { name = "image font without glyphs", fn = function() g.newImageFont(image.newImageData(4, 4)) end,
    err = "bad argument #2" },
}, function(c)
  t.raises(c.fn, c.err)
end)

-- A one-glyph image font: "z" drawn as lit, dark, lit columns.
local function zFont()
  local d = image.newImageData(5, 4)
  for y = 0, 3 do
    d:setPixel(0, y, unpack(SEP))
    d:setPixel(1, y, 255, 255, 255, 255)
    d:setPixel(3, y, 255, 255, 255, 255)
    d:setPixel(4, y, unpack(SEP))
  end
  return g.newImageFont(d, "z")
end

t.case("a glyph missing from the main font is measured and drawn from a fallback", function()
  local main = imageFont()
  g.setFont(main)
  -- Looked up before the fallback exists: an empty glyph.
  t.eq(main:getWidth("z"), 0)
  local before = g.newText(main, "za")
  draw(function() g.print("za", 0, 0) end)
  t.eq(row(1), "##..............")

  main:setFallbacks(zFont())
  t.eq(main:getWidth("z"), 3)
  t.eq(main:getWidth("aza"), 7)
  t.same({ main:getWrap("az az", 6) }, { 5, { "az ", "az" } })
  draw(function() g.print("aza", 1, 0) end)
  t.eq(row(1), ".###.###........", "the main font's glyphs around the fallback's")
  draw(function() g.draw(before, 0, 0) end)
  t.eq(row(1), "#.###...........", "a Text made earlier is laid out again")
  -- Glyphs of the main font win over the fallback's.
  main:setFallbacks(imageFont(5))
  t.eq(main:getWidth("a"), 2)
  t.eq(main:getWidth("z"), 0, "fallbacks replace the earlier ones")
end)

t.case("kerning pairs of a BMFont, inside and outside ASCII", function()
  -- Every glyph 2 px wide with an advance of 4; three pairs kerned.
  local chars = { 65, 66, 233, 349 }
  local lines = { "info size=8 unicode=1", "common lineHeight=8 base=6" }
  for i, id in ipairs(chars) do
    lines[#lines + 1] = ("char id=%d x=%d y=0 width=2 height=4 xadvance=4 page=0"):format(id, (i - 1) * 3)
  end
  lines[#lines + 1] = "kerning first=65 second=66 amount=-1"
  lines[#lines + 1] = "kerning first=65 second=233 amount=-2"
  lines[#lines + 1] = "kerning first=233 second=349 amount=-3"
  local fnt = require("voze.filesystem").newFileData(table.concat(lines, "\n") .. "\n", "kern.fnt")
  local page = image.newImageData(16, 4)
  local f = g.newFont(require("voze.font").newBMFontRasterizer(fnt, page))
  for pass = 1, 2 do -- the second pass reads what the first cached
    t.eq(f:getWidth("AB"), 7, "ASCII pair")
    t.eq(f:getWidth("BA"), 8, "the pair the other way round is not kerned")
    t.eq(f:getWidth("A\195\169"), 6, "A and e-acute")
    t.eq(f:getWidth("\195\169\197\157"), 5, "two code points past Latin-1 and ASCII")
    t.eq(f:getWidth("ABA\195\169\197\157"), 4 * 5 - 1 - 2 - 3)
  end
  local txt = g.newText(f, "AB")
  t.eq(txt:getWidth(), 7)
end)

t.case("fallbacks and filters", function()
  local main = imageFont()
  local d = image.newImageData(3, 2)
  d:setPixel(0, 0, unpack(SEP))
  d:setPixel(1, 0, 255, 255, 255, 255)
  d:setPixel(2, 0, unpack(SEP))
  local extra = g.newImageFont(d, "z")
  t.eq(main:hasGlyphs("z"), false)
  main:setFallbacks(extra)
  t.eq(main:hasGlyphs("az"), true)
  t.eq(main:getWidth("az"), 3)
  main:setFilter("nearest", "linear", 1)
  t.same({ main:getFilter() }, { "nearest", "linear", 1 })
  t.raises(function() main:setFilter("bogus") end, "Invalid filter mode: bogus")
  -- The setNewFont shortcut sets what it makes.
  local f = g.setNewFont(14)
  t.eq(g.getFont(), f)
end)

t.case("a Text whose new font cannot lay it out keeps its font and every entry", function()
  local f = imageFont()
  local txt = g.newText(f, "ab")
  t.eq(txt:add("c", 0, 10), 2)
  local ok, err = pcall(txt.setFont, txt, g.newFont(6000))
  t.eq(ok, false)
  t.ok(tostring(err):find("does not fit the largest font texture", 1, true), tostring(err))
  t.eq(txt:getFont(), f)
  t.same({ txt:getWidth(1), txt:getWidth(2) }, { 5, 1 })
  draw(function() g.draw(txt, 2, 0) end)
  t.eq(row(1), "..#####.........")
  t.eq(row(11), "..#.............")
end)

-- draw of a Text from loops that are compiled on the way (with the JIT on,
-- draw goes to the engine through the FFI): the pixels, the errors and what
-- a change of the Text or of its font's atlas does must not differ from the
-- C function behind it. The image font's "ab" is a 5x4 white block.
local function lit(r) return r > 128 end

t.each("Text transform parameters from a hot loop (bounding box of \"ab\")", {
  { name = "position", args = { 2, 3 }, want = { 2, 3, 6, 6 } },
  { name = "scale", args = { 2, 3, 0, 2 }, want = { 2, 3, 11, 10 } },
  { name = "scale x only", args = { 2, 3, 0, 2, 1 }, want = { 2, 3, 11, 6 } },
  { name = "origin", args = { 10, 10, 0, 1, 1, 2, 2 }, want = { 8, 8, 12, 11 } },
  { name = "rotation", args = { 10, 0, math.pi / 2 }, want = { 6, 0, 9, 4 } },
  { name = "nil for sy, the default scale", args = { 2, 3, 0, 2, nil, 0, 0 }, want = { 2, 3, 11, 10 } },
}, function(row)
  local f = imageFont()
  f:setFilter("nearest", "nearest")
  local txt = g.newText(f, "ab")
  local quadsource = H.block(2, 2, 255, 255, 255)
  local quad = g.newQuad(0, 0, 1, 1, 2, 2)
  g.clear(0, 0, 0)
  g.setColor(255, 255, 255)
  for i = 1, 300 do
    if i == 150 then
      g.draw(quadsource, quad, 63, 31) -- another call form in the same loop
    elseif i == 160 then
      g.draw(txt, tostring(row.args[1]), unpack(row.args, 2, 7)) -- a numeric string: the C function
    else
      g.draw(txt, unpack(row.args, 1, 7))
    end
  end
  local img = H.shot()
  H.pixelIs(t, img, 63, 31, { 255, 255, 255 }, 2, "the quad")
  img:setPixel(63, 31, 0, 0, 0, 255)
  t.same(H.bbox(img, lit), row.want, row.name)
end)

t.case("a Text changed between draws of a hot loop draws what it holds now", function()
  local f = imageFont()
  local txt = g.newText(f, "ab")
  local seen = {}
  for i = 1, 300 do
    if i == 100 then
      txt:set("c")
    elseif i == 200 then
      txt:add("b", 4, 0)
    elseif i == 250 then
      txt:clear()
    end
    if i == 99 or i == 199 or i == 249 or i == 300 then
      draw(function() g.draw(txt, 2, 0) end)
      seen[#seen + 1] = row(1)
    else
      g.draw(txt, 2, 0)
    end
  end
  t.same(seen, { "..#####.........", "..#.............", "..#...###.......", string.rep(".", 16) })
end)

t.case("a Text whose font atlas grows between draws of a hot loop is laid out again", function()
  local f = g.newFont(24)
  local txt = g.newText(f, "Ag")
  draw(function() g.draw(txt, 0, 0) end)
  local want = row(14, 32) .. row(20, 32)
  quietCollector()
  local mem = g.getStats().texturememory
  for i = 1, 300 do
    if i == 150 then
      f:getWidth(manyGlyphs(300, 0xA1))
    end
    draw(function() g.draw(txt, 0, 0) end)
  end
  t.ok(g.getStats().texturememory > mem, "the atlas grew")
  restartCollector()
  t.eq(row(14, 32) .. row(20, 32), want)
end)

t.each("draw errors of a Text raised from a hot loop", {
  { name = "a released proxy", f = function(txt, i)
      g.draw(i < 300 and txt or vozetest.releasedproxy("Text"), 1, 2)
    end, msg = "Cannot use object after it has been released." },
  -- Released by hand the way the collector does, while the loop holds it.
  { name = "the Text itself released", f = function(txt, i)
      if i == 300 then getmetatable(txt).__gc(txt) end
      g.draw(txt, 1, 2)
    end, msg = "Cannot use object after it has been released." },
  { name = "the Text released, drawn with a transform", f = function(txt, i)
      if i == 300 then getmetatable(txt).__gc(txt) end
      g.draw(txt, 1, 2, 0.5, 2)
    end, msg = "Cannot use object after it has been released." },
  { name = "a table for y", f = function(txt, i) g.draw(txt, 1, i < 300 and 2 or {}) end,
    msg = "bad argument #3 to 'draw' (number expected, got table)" },
  { name = "a word for x", f = function(txt, i) g.draw(txt, i < 300 and 1 or "one", 2) end,
    msg = "bad argument #2 to 'draw' (number expected, got string)" },
  { name = "a table for the angle", f = function(txt, i) g.draw(txt, 1, 2, i < 300 and 0 or {}) end,
    msg = "bad argument #4 to 'draw' (number expected, got table)" },
}, function(row)
  local txt = g.newText(imageFont(), "ab")
  local ok, err = pcall(function() for i = 1, 300 do row.f(txt, i) end end)
  t.eq(ok, false, row.name)
  t.ok(tostring(err):find(row.msg, 1, true), row.name .. ": " .. tostring(err))
end)

return t.done()
