-- The run's automation functions (require "voze.automation", which a game
-- can reach) take numbers as ints only when an int holds them: NaN, the
-- infinities and numbers beyond are argument errors, never a cast.
local t = require("vtest")
local automation = require("voze.automation")

local bad = {
  {name = "nan", v = 0 / 0},
  {name = "inf", v = 1 / 0},
  {name = "-inf", v = -1 / 0},
  {name = "2^31", v = 2 ^ 31},
  {name = "-2^63", v = -2 ^ 63},
}

local calls = {
  {name = "configure frames", range = "between 0 and 2147483647 expected for field 'frames'",
   call = function(v) automation.configure({frames = v}) end},
  {name = "message box enter button", range = "between -2147483647 and 2147483647 expected",
   call = function(v) automation.answerMessageBox("t", "m", {"a"}, v) end},
  {name = "message box escape button", range = "between -2147483647 and 2147483647 expected",
   call = function(v) automation.answerMessageBox("t", "m", {"a"}, 1, v) end},
  {name = "profile frame", range = "between 0 and 2147483647 expected",
   call = function(v) automation.profileFrameBegin(v) end},
  {name = "profile span", range = "between 0 and 2147483647 expected",
   call = function(v) automation.profileLeave(v) end},
}

local rows = {}
for _, c in ipairs(calls) do
  for _, b in ipairs(bad) do
    rows[#rows + 1] = {name = c.name .. " " .. b.name, call = c.call, v = b.v,
                       text = "integer " .. c.range .. ", got " .. tostring(b.v)}
  end
end

t.each("refused", rows, function(row)
  t.raises(function() row.call(row.v) end, row.text)
end)

-- Numbers an int holds still choose the buttons (headless, no answer list:
-- the escape button, or the last one by default).
t.each("message box buttons", {
  {name = "escape given", args = {1, 1}, choice = 1},
  {name = "escape by default", args = {}, choice = 3},
  {name = "fractional escape", args = {1, 2.5}, choice = 2},
  {name = "escape out of range", args = {1, 9}, choice = 3},
}, function(row)
  t.eq(automation.answerMessageBox("t", "m", {"a", "b", "c"}, unpack(row.args)), row.choice)
end)

voze.event.quit(t.done() > 0 and 1 or 0)
