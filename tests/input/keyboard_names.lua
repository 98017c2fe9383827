-- Every key and scancode name, spelled as games use them (the odd ones too),
-- converts both ways without raising, and the pairs that exist on the
-- default US layout come back to where they started.
local t = require("vtest")
local kb = require("voze.keyboard")

local function range(list, prefix, from, to)
  for i = from, to do list[#list + 1] = prefix .. i end
end
local function letters(list, prefix, from, to)
  for c = string.byte(from), string.byte(to) do list[#list + 1] = prefix .. string.char(c) end
end
local function add(list, names)
  for _, n in ipairs(names) do list[#list + 1] = n end
end

local keys = { "unknown", "return", "escape", "backspace", "tab", "space" }
-- Printable punctuation, without { | } ~.
for c = 33, 126 do
  local ch = string.char(c)
  if not ch:match("[%w{|}~]") then keys[#keys + 1] = ch end
end
range(keys, "", 0, 9)
letters(keys, "", "a", "z")
keys[#keys + 1] = "capslock"
range(keys, "f", 1, 12)
add(keys, { "printscreen", "scrolllock", "pause", "insert", "home", "pageup", "delete", "end", "pagedown",
  "right", "left", "down", "up", "numlock", "kp/", "kp*", "kp-", "kp+", "kpenter" })
range(keys, "kp", 0, 9)
add(keys, { "kp.", "kp,", "kp=", "application", "power" })
range(keys, "f", 13, 24)
add(keys, { "execute", "help", "menu", "select", "stop", "again", "undo", "cut", "copy", "paste", "find",
  "mute", "volumeup", "volumedown", "alterase", "sysreq", "cancel", "clear", "prior", "return2",
  "separator", "out", "oper", "clearagain", "thsousandsseparator", "decimalseparator", "currencyunit",
  "currencysubunit", "lctrl", "lshift", "lalt", "lgui", "rctrl", "rshift", "ralt", "rgui", "mode",
  "audionext", "audioprev", "audiostop", "audioplay", "audiomute", "mediaselect", "www", "mail",
  "calculator", "computer", "appsearch", "apphome", "appback", "appforward", "appstop", "apprefresh",
  "appbookmarks", "brightnessdown", "brightnessup", "displayswitch", "kbdillumtoggle", "kbdillumdown",
  "kbdillumup", "eject", "sleep" })

local scancodes = { "unknown" }
letters(scancodes, "", "a", "z")
range(scancodes, "", 1, 9)
add(scancodes, { "0", "return", "escape", "backspace", "tab", "space", "-", "=", "[", "]", "\\", "nonus#",
  ";", "'", "`", ",", ".", "/", "capslock" })
range(scancodes, "f", 1, 12)
add(scancodes, { "printscreen", "scrolllock", "pause", "insert", "home", "pageup", "delete", "end",
  "pagedown", "right", "left", "down", "up", "numlock", "kp/", "kp*", "kp-", "kp+", "kpenter" })
range(scancodes, "kp", 1, 9)
add(scancodes, { "kp0", "kp.", "nonusbackslash", "application", "power", "kp=" })
range(scancodes, "f", 13, 24)
add(scancodes, { "execute", "help", "menu", "select", "stop", "again", "undo", "cut", "copy", "paste",
  "find", "mute", "volumeup", "volumedown", "kp,", "kp=400" })
range(scancodes, "international", 1, 9)
range(scancodes, "lang", 1, 9)
add(scancodes, { "alterase", "sysreq", "cancel", "clear", "prior", "return2", "separator", "out", "oper",
  "clearagain", "crsel", "exsel", "kp00", "kp000", "thsousandsseparator", "decimalseparator",
  "currencyunit", "currencysubunit", "kp(", "kp)", "kp{", "kp}", "kptab", "kpbackspace" })
letters(scancodes, "kp", "a", "f")
add(scancodes, { "kpxor", "kpower", "kp%", "kp<", "kp>", "kp&", "kp&&", "kp|", "kp||", "kp:", "kp#", "kp ",
  "kp@", "kp!", "kpmemstore", "kpmemrecall", "kpmemclear", "kpmem+", "kpmem-", "kpmem*", "kpmem/", "kp+-",
  "kpclear", "kpclearentry", "kpbinary", "kpoctal", "kpdecimal", "kphex", "lctrl", "lshift", "lalt", "lgui",
  "rctrl", "rshift", "ralt", "rgui", "mode", "audionext", "audioprev", "audiostop", "audioplay",
  "audiomute", "mediaselect", "www", "mail", "calculator", "computer", "acsearch", "achome", "acback",
  "acforward", "acstop", "acrefresh", "acbookmarks", "brightnessdown", "brightnessup", "displayswitch",
  "kbdillumtoggle", "kbdillumdown", "kbdillumup", "eject", "sleep", "app1", "app2" })

t.case("the name lists are complete", function()
  t.eq(#keys, 191)
  t.eq(#scancodes, 241)
end)

t.case("every key name is known and its scancode comes back to it", function()
  local roundTrips = 0
  for _, k in ipairs(keys) do
    local ok, sc = pcall(kb.getScancodeFromKey, k)
    if t.ok(ok, "key " .. string.format("%q", k) .. ": " .. tostring(sc)) and sc ~= "unknown" then
      t.eq(kb.getKeyFromScancode(sc), k, "key " .. k .. " via " .. sc)
      roundTrips = roundTrips + 1
    end
  end
  -- Letters, digits, punctuation on its own key, the function and keypad keys at least.
  t.ok(roundTrips > 100, "only " .. roundTrips .. " keys have a scancode")
end)

t.case("every scancode name is known and its key comes back to it", function()
  for _, sc in ipairs(scancodes) do
    local ok, k = pcall(kb.getKeyFromScancode, sc)
    if t.ok(ok, "scancode " .. string.format("%q", sc) .. ": " .. tostring(k)) and k ~= "unknown" then
      t.eq(kb.getScancodeFromKey(k), sc, "scancode " .. sc .. " via " .. k)
    end
  end
end)

t.each("layout pairs", {
  { key = "a", sc = "a" }, { key = "return", sc = "return" }, { key = "kp+", sc = "kp+" },
  { key = "lshift", sc = "lshift" }, { key = "thsousandsseparator", sc = "thsousandsseparator" },
  { key = "appsearch", sc = "acsearch" },
  -- A shifted character has no key of its own.
  { key = "!", sc = "unknown" },
}, function(row)
  t.eq(kb.getScancodeFromKey(row.key), row.sc)
end)

t.case("unknown names raise, naming the name", function()
  t.raises(function() kb.getScancodeFromKey("nosuchkey") end, "Invalid key constant: nosuchkey")
  t.raises(function() kb.getKeyFromScancode("nosuchscancode") end, "Invalid scancode: nosuchscancode")
  -- Scancode names are not key names and the other way round.
  t.raises(function() kb.getScancodeFromKey("nonus#") end, "Invalid key constant: nonus#")
  t.raises(function() kb.getKeyFromScancode("appsearch") end, "Invalid scancode: appsearch")
end)

-- One-character names that are not keys or not scancodes: a capital letter,
-- the characters left out of the key names, a shifted character, an empty name.
t.each("one-character names outside the tables", {
  { name = "A", key = false, sc = false }, { name = "{", key = false, sc = false },
  { name = "~", key = false, sc = false }, { name = "!", key = true, sc = false },
  { name = "#", key = true, sc = false }, { name = "", key = false, sc = false },
}, function(row)
  if row.key then
    t.eq(type(kb.getScancodeFromKey(row.name)), "string")
  else
    t.raises(function() kb.getScancodeFromKey(row.name) end, "Invalid key constant: " .. row.name)
  end
  if not row.sc then
    t.raises(function() kb.getKeyFromScancode(row.name) end, "Invalid scancode: " .. row.name)
  end
  t.eq(kb.isDown(row.name), false)
  t.eq(kb.isScancodeDown(row.name), false)
end)

t.case("state queries ignore unknown names and accept arrays", function()
  t.eq(kb.isDown("nosuchkey"), false)
  t.eq(kb.isDown({ "a", "nosuchkey" }), false)
  t.eq(kb.isScancodeDown("nosuchscancode", "a"), false)
  t.raises(function() kb.isDown() end, "bad argument #1")
end)

t.case("key repeat is off until asked for", function()
  t.eq(kb.hasKeyRepeat(), false)
  kb.setKeyRepeat(true)
  t.eq(kb.hasKeyRepeat(), true)
  kb.setKeyRepeat(false)
end)

return t.done()
