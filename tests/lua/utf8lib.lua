-- The utf8 library (Lua 5.3 API).
local t = require("vtest")
local utf8 = require("utf8")

t.case("char and charpattern", function()
  t.eq(utf8.char(72, 228, 8364, 0x1F600), "H\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80")
  t.eq(utf8.char(), "")
  t.eq(utf8.charpattern, "[\0-\x7F\xC2-\xF4][\x80-\xBF]*")
  t.raises(function() utf8.char(0x110000) end, "value out of range")
  t.raises(function() utf8.char(-1) end, "value out of range")
end)

t.each("len", {
  { s = "abc", want = 3 },
  { s = "h\xC3\xA4llo", want = 5 },
  { s = "", want = 0 },
  { s = "a\xFFb", want = nil, pos = 2 },
  { s = "\xC3", want = nil, pos = 1 },
  { s = "\xC0\x80", want = nil, pos = 1 }, -- overlong
  { s = "\xED\xA0\x80", want = nil, pos = 1 }, -- surrogate
}, function(row)
  local n, pos = utf8.len(row.s)
  t.eq(n, row.want)
  t.eq(pos, row.pos)
end)

t.case("len with positions", function()
  t.eq(utf8.len("h\xC3\xA4llo", 3), nil) -- a continuation byte is invalid as a start
  t.eq(utf8.len("h\xC3\xA4llo", 4), 3)
  t.eq(utf8.len("abc", -1), 1)
  t.raises(function() utf8.len("abc", 5) end, "initial position out of string")
end)

t.case("codepoint", function()
  t.same({ utf8.codepoint("h\xC3\xA4", 1, -1) }, { 104, 228 })
  t.eq(utf8.codepoint("abc"), 97)
  t.same({ utf8.codepoint("abc", 3, 2) }, {})
  t.raises(function() utf8.codepoint("\xFF") end, "invalid UTF-8 code")
  t.raises(function() utf8.codepoint("abc", 4) end, "out of range")
end)

t.case("codes", function()
  local got = {}
  for p, c in utf8.codes("a\xC3\xA4\xE2\x82\xAC") do got[#got + 1] = { p, c } end
  t.same(got, { { 1, 97 }, { 2, 228 }, { 4, 8364 } })
  t.raises(function() for _ in utf8.codes("a\xFF") do end end, "invalid UTF-8 code")
end)

t.case("offset", function()
  local s = "a\xC3\xA4\xE2\x82\xACb"
  t.eq(utf8.offset(s, 1), 1)
  t.eq(utf8.offset(s, 2), 2)
  t.eq(utf8.offset(s, 3), 4)
  t.eq(utf8.offset(s, 4), 7)
  t.eq(utf8.offset(s, 5), 8)
  t.eq(utf8.offset(s, 6), nil)
  t.eq(utf8.offset(s, -1), 7)
  t.eq(utf8.offset(s, 0, 3), 2)
  t.raises(function() utf8.offset(s, 1, 3) end, "continuation byte")
end)

return t.done()
