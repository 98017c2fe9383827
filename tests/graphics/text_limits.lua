-- Long texts: a Text large enough to be held by GL alone once uploaded keeps
-- drawing, growing and laying out again like any other; print and printf
-- refuse what is too long to lay out on every call, counting characters.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(64, 32)

local PRINT_LIMIT = 2 ^ 20

-- An image font 4 px high: "a" 2 px, " " 2 px (transparent), "c" 1 px.
local function imageFont()
  return H.imageFont({ { "a", 2, true }, { " ", 2, false }, { "c", 1, true } })
end

local row = H.litRow

local function drawn(txt, x, y)
  g.clear(0, 0, 0)
  g.setColor(255, 255, 255)
  g.draw(txt, x or 0, y or 0)
end

-- 300,000 glyphs with pixels: about 19 MB of vertices.
local N = 300000
local big = string.rep("a ", N)

t.case("a large Text draws, takes entries after its first draw and is set again", function()
  local f = imageFont()
  local txt = g.newText(f, big)
  t.eq(txt:getWidth(), N * 4)
  drawn(txt)
  t.eq(row(1), "##..##..##..##..")
  drawn(txt, -(N * 4) + 16)
  t.eq(row(1), "##..##..##..##..", "the last glyphs")
  -- Added after the draw: every entry is laid out again.
  t.eq(txt:add("c", 0, 10), 2)
  t.eq(txt:add("ca", 3, 20), 3)
  drawn(txt)
  t.eq(row(1), "##..##..##..##..")
  t.eq(row(11), "#...............")
  t.eq(row(21), "...###..........")
  t.same({ txt:getDimensions(1) }, { N * 4, 4 })
  t.eq(txt:getWidth(3), 3)
  -- Drawn from the other end: the last glyphs are there too.
  drawn(txt, -(N * 4) + 16)
  t.eq(row(1), "##..##..##..##..")
  -- Long runs of glyphs are drawn a piece at a time: across the seams the
  -- glyphs follow on as elsewhere.
  for _, seam in ipairs({ 16383, 16383 * 2 }) do
    drawn(txt, -((seam - 2) * 4))
    t.eq(row(1), "##..##..##..##..", "glyphs " .. seam - 2 .. " to " .. seam + 1)
  end
  -- A small text set into it afterwards draws alone.
  txt:set("c a")
  drawn(txt)
  t.eq(row(1), "#..##...........")
  t.eq(row(11), "................")
end)

t.case("a large Text held by GL alone draws again after the context is rebuilt", function()
  local txt = g.newText(imageFont(), big)
  drawn(txt)
  H.window.setMode(64, 32)
  drawn(txt, -(N * 4) + 16)
  t.eq(row(1), "##..##..##..##..")
end)

t.case("a large Text is laid out again when its font's atlas grows", function()
  local f = g.newFont(24)
  local line = string.rep("Ag ", N / 2)
  local txt = g.newText(f, line)
  drawn(txt)
  local want = row(14, 32) .. row(20, 32)
  t.ok(want:find("#"), "the text drew")
  local chars = {}
  for c = 0xA1, 0xA1 + 299 do chars[#chars + 1] = require("utf8").char(c) end
  f:getWidth(table.concat(chars))
  drawn(txt)
  t.eq(row(14, 32) .. row(20, 32), want)
end)

t.each("print and printf refuse more characters than they lay out per call", {
  { name = "print, ASCII", fn = function(s) g.print(s, 0, 0) end, text = string.rep("a", PRINT_LIMIT + 1) },
  { name = "printf, ASCII", fn = function(s) g.printf(s, 0, 0, 100) end, text = string.rep("a", PRINT_LIMIT + 1) },
  { name = "print, coloured pieces", fn = function(s) g.print(s, 0, 0) end,
    text = { { 255, 0, 0 }, string.rep("a", PRINT_LIMIT / 2), { 0, 255, 0 }, string.rep("a", PRINT_LIMIT / 2 + 1) } },
  { name = "print, two-byte characters", fn = function(s) g.print(s, 0, 0) end,
    text = string.rep("\xc3\xa9", PRINT_LIMIT + 1) },
}, function(row)
  t.raises(function() row.fn(row.text) end,
    "characters is too long to lay out on every call (at most " .. PRINT_LIMIT .. "); keep it in a Text object instead.")
end)

t.case("print takes text up to the limit, counted in characters", function()
  g.setFont(imageFont())
  g.print(string.rep("a", PRINT_LIMIT), 0, 0)
  -- Twice as many bytes, as many characters.
  g.print(string.rep("\xc3\xa9", PRINT_LIMIT), 0, 0)
  t.ok(true)
end)

return t.done()
