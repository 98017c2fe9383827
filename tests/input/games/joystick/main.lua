-- voze.joystick on virtual controllers attached and driven by the input
-- script: ids across unplugging, state queries, events, gamepad mappings
-- and vibration (into the stand-in that virtual controllers have).
local t = require("vtest")
local automation = require("voze.automation")
local js = voze.joystick

local events = {}
for _, n in ipairs({ "joystickadded", "joystickremoved", "joystickpressed", "joystickreleased",
  "joystickhat", "gamepadpressed", "gamepadreleased" }) do
  voze[n] = function(j, ...)
    local frame = automation.getFrame()
    events[frame] = events[frame] or {}
    table.insert(events[frame], { n, j, ... })
  end
end

local pad, stick
local checks = {}

checks[2] = function()
  t.case("an attached gamepad", function()
    t.eq(js.getJoystickCount(), 1)
    pad = js.getJoysticks()[1]
    t.same(events[2], { { "joystickadded", pad } })
    t.eq(pad:type(), "Joystick")
    t.eq(pad:isConnected(), true)
    t.eq(pad:isGamepad(), true)
    t.eq(pad:getName(), "Virtual Gamepad")
    t.same({ pad:getAxisCount(), pad:getButtonCount(), pad:getHatCount() }, { 6, 15, 0 })
    t.eq(#pad:getGUID(), 32)
    t.eq(pad:getConnectedIndex(), 1)
    local id, instance = pad:getID()
    t.eq(id, 1)
    t.eq(type(instance), "number")
  end)
  t.each("the gamepad's own mapping", {
    { "a", "button", 1 }, { "start", "button", 7 }, { "dpright", "button", 15 },
    { "leftx", "axis", 1 }, { "triggerright", "axis", 6 },
  }, function(row)
    t.same({ pad:getGamepadMapping(row[1]) }, { row[2], row[3] })
    t.same({ js.getGamepadMapping(pad, row[1]) }, { row[2], row[3] })
  end)
end

checks[3] = function()
  t.case("a pressed button and a pushed stick", function()
    t.same(events[3], { { "gamepadpressed", pad, "a" }, { "joystickpressed", pad, 1 } })
    t.eq(pad:isDown(1), true)
    t.eq(pad:isDown(2), false)
    t.eq(pad:isDown(99, 0, -1, 1), true)
    t.eq(pad:isDown({ 2, 1 }), true)
    t.eq(pad:isGamepadDown("a"), true)
    t.eq(pad:isGamepadDown({ "b", "a" }), true)
    t.eq(pad:isGamepadDown("b", "x"), false)
    t.eq(pad:getGamepadAxis("leftx"), 1)
    t.eq(pad:getAxis(1), 1)
    t.same({ pad:getAxes() }, { 1, 0, 0, 0, -1, -1 })
    t.eq(pad:getAxis(99), 0)
    t.eq(pad:getHat(1), "")
  end)
  t.case("bad arguments", function()
    t.raises(function() pad:isGamepadDown("z") end, "Invalid gamepad button: z")
    t.raises(function() pad:isGamepadDown() end, "bad argument")
    t.raises(function() pad:getGamepadAxis("up") end, "Invalid gamepad axis: up")
    t.raises(function() pad:isDown() end, "bad argument")
    t.raises(function() pad:getGamepadMapping("up") end, "Invalid gamepad axis/button: up")
  end)
end

checks[4] = function()
  t.case("released; a reading of 200 is at rest", function()
    t.eq(pad:isDown(1), false)
    t.eq(pad:isGamepadDown("a"), false)
    t.eq(pad:getAxis(2), 0)
  end)
end

checks[5] = function()
  t.case("unplugged: neutral answers, the number stays", function()
    t.same(events[5], { { "joystickremoved", pad } })
    t.eq(js.getJoystickCount(), 0)
    t.eq(pad:isConnected(), false)
    t.same({ pad:getID() }, { 1, nil })
    t.eq(pad:getConnectedIndex(), nil)
    t.eq(pad:getAxis(1), 0)
    t.eq(pad:isDown(1), false)
    t.eq(pad:getGamepadAxis("leftx"), 0)
    t.eq(pad:isGamepadDown("a"), false)
    t.eq(pad:getAxisCount(), 0)
  end)
end

checks[7] = function()
  t.case("plugged back in: the same object", function()
    t.eq(rawequal(events[7][1][2], pad), true)
    t.eq(pad:isConnected(), true)
    t.eq(pad:getID(), 1)
    t.eq(js.getJoysticks()[1], pad)
  end)
end

checks[8] = function()
  t.case("a second, plain joystick", function()
    stick = js.getJoysticks()[2]
    t.same(events[8], { { "joystickadded", stick } })
    t.eq(stick:getID(), 2)
    t.eq(stick:getConnectedIndex(), 2)
    t.eq(stick:isGamepad(), false)
    t.eq(stick:getName(), "Stick Two")
    t.same({ stick:getAxisCount(), stick:getButtonCount(), stick:getHatCount() }, { 2, 3, 1 })
    t.eq(stick:getHat(1), "c")
    t.same({ stick:getGamepadMapping("a") }, {})
    t.eq(stick:getGamepadAxis("leftx"), 0)
  end)
end

checks[9] = function()
  t.case("hat, button and axis of the joystick", function()
    t.same(events[9], { { "joystickpressed", stick, 3 }, { "joystickhat", stick, 1, "ru" } })
    t.eq(stick:getHat(1), "ru")
    t.eq(stick:isDown(3), true)
    t.eq(stick:getAxis(1), -1)
  end)
end

checks[10] = function()
  t.case("a trigger pulled all the way", function()
    t.eq(pad:getGamepadAxis("triggerleft"), 1)
    t.eq(pad:getGamepadAxis("triggerright"), 0)
  end)
end

local function count(s, pattern)
  return select(2, string.gsub(s, pattern, ""))
end

checks[11] = function()
  local guid = stick:getGUID()
  t.case("mapping a joystick makes it a gamepad", function()
    t.eq(js.setGamepadMapping(guid, "a", "button", 3), true)
    t.eq(stick:isGamepad(), true)
    t.eq(stick:isGamepadDown("a"), true)
    t.same({ stick:getGamepadMapping("a") }, { "button", 3 })
  end)
  t.case("a second binding after SDL's platform field is kept", function()
    t.eq(js.setGamepadMapping(guid, "b", "button", 1), true)
    t.eq(js.setGamepadMapping(guid, "x", "hat", 1, "ru"), true)
    t.eq(js.setGamepadMapping(guid, "leftx", "axis", 2), true)
    t.same({ stick:getGamepadMapping("a") }, { "button", 3 })
    t.same({ stick:getGamepadMapping("b") }, { "button", 1 })
    t.same({ stick:getGamepadMapping("x") }, { "hat", 1, "ru" })
    t.same({ stick:getGamepadMapping("leftx") }, { "axis", 2 })
    t.eq(stick:isGamepadDown("x"), true)
    local saved = js.saveGamepadMappings()
    -- SDL writes the GUID without its CRC part (and the CRC as a field).
    local line = saved:match("([^\n]*,a:b2,[^\n]*)\n")
    t.ok(line, saved)
    t.eq(count(line, "platform:"), 1, line)
    t.ok(line:find(",platform:Linux,$"), line)
    t.ok(line:find(",a:b2,", 1, true), line)
    t.ok(line:find(",b:b0,", 1, true), line)
  end)
  t.case("binding an input elsewhere takes it from its old place", function()
    t.eq(js.setGamepadMapping(guid, "y", "button", 1), true)
    t.same({ stick:getGamepadMapping("y") }, { "button", 1 })
    t.same({ stick:getGamepadMapping("b") }, {})
  end)
  t.case("a GUID SDL does not know gets a mapping named Controller", function()
    local g = "0123456789abcdef0123456789abcdef"
    t.eq(js.setGamepadMapping(g, "a", "button", 1), true)
    t.same({ js.getGamepadMapping(g, "a") }, { "button", 1 })
    t.ok(js.saveGamepadMappings():find(g .. ",Controller,a:b0,platform:Linux,\n", 1, true))
  end)
  t.each("setGamepadMapping refuses", {
    { { "short", "a", "button", 1 }, "Invalid joystick GUID: short" },
    { { guid, "up", "button", 1 }, "Invalid gamepad axis/button: up" },
    { { guid, "a", "key", 1 }, "Invalid joystick input type: key" },
    { { guid, "a", "hat", 1, "q" }, "Invalid joystick hat: q" },
    { { guid, "a", "button", 0 }, "Invalid joystick input value." },
  }, function(row)
    t.raises(function() js.setGamepadMapping(unpack(row[1])) end, row[2])
  end)
  t.case("loading mappings", function()
    t.raises(function() js.loadGamepadMappings("# only a comment\n\n") end, "Invalid gamepad mappings.")
    js.loadGamepadMappings("fedcba9876543210fedcba9876543210,Other Pad,a:b0,platform:Windows,\n")
    t.same({ js.getGamepadMapping("fedcba9876543210fedcba9876543210", "a") }, {})
    local g = "00112233445566778899aabbccddeeff"
    voze.filesystem.write("pads.txt", "# pads\r\n" .. g .. ",Loaded Pad,platform:Linux,start:b8,a:b1,\r\n")
    js.loadGamepadMappings("pads.txt")
    t.same({ js.getGamepadMapping(g, "start") }, { "button", 9 })
    t.same({ js.getGamepadMapping(g, "a") }, { "button", 2 })
    local saved = js.saveGamepadMappings("saved.txt")
    t.eq(voze.filesystem.read("saved.txt"), saved)
    t.ok(saved:find(g .. ",Loaded Pad,", 1, true), saved)
    -- What was saved loads again.
    js.loadGamepadMappings(saved)
  end)
end

checks[12] = function()
  t.case("vibration until stopped", function()
    t.eq(pad:isVibrationSupported(), true)
    t.eq(pad:setVibration(0.5), true)
    t.same({ pad:getVibration() }, { 0.5, 0.5 })
    t.eq(pad:setVibration(), true)
    t.same({ pad:getVibration() }, { 0, 0 })
    t.eq(pad:setVibration(2, -1), true)
    t.same({ pad:getVibration() }, { 1, 0 })
    t.eq(pad:setVibration(0 / 0), true)
    t.same({ pad:getVibration() }, { 0, 0 })
  end)
  t.case("vibration for a while", function()
    t.eq(pad:setVibration(1, 0.25, 0.3), true)
    t.same({ pad:getVibration() }, { 1, 0.25 })
  end)
end

checks[13] = function()
  t.case("still vibrating", function()
    t.same({ pad:getVibration() }, { 1, 0.25 })
  end)
end

checks[16] = function()
  t.case("the duration has passed", function()
    t.same({ pad:getVibration() }, { 0, 0 })
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end

function voze.update()
  local check = checks[automation.getFrame()]
  if check then check() end
end
