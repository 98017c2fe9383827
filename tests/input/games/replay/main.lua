-- Logs every input callback, and the held state when it changes, with its
-- frame, so two runs can be compared line by line.
local automation = require("voze.automation")

local function out(...)
  local parts = { "[cb]", automation.getFrame() }
  for _, v in ipairs({ ... }) do
    if type(v) == "userdata" then
      -- Joysticks by their number; touch ids (light userdata) as they are.
      local ok, id = pcall(function() return v:getID() end)
      if ok then v = "joystick" .. id end
    end
    if type(v) == "number" then v = string.format("%.6g", v) end
    parts[#parts + 1] = tostring(v)
  end
  print(table.concat(parts, " "))
end

for _, n in ipairs({ "keypressed", "keyreleased", "textinput", "mousemoved", "mousepressed",
  "mousereleased", "wheelmoved", "touchpressed", "touchmoved", "touchreleased", "joystickadded",
  "joystickremoved", "joystickpressed", "joystickreleased", "joystickaxis", "joystickhat",
  "gamepadpressed", "gamepadreleased", "gamepadaxis", "lowmemory" }) do
  voze[n] = function(...) out(n, ...) end
end

function voze.quit() out("quit") end

local last
function voze.update()
  local x, y = voze.mouse.getPosition()
  local state = table.concat({ tostring(voze.keyboard.isDown("a")), tostring(voze.keyboard.isScancodeDown("lshift")),
    tostring(voze.mouse.isDown(1)), x, y, #voze.touch.getTouches(), voze.joystick.getJoystickCount() }, " ")
  if state ~= last then out("state", state) end
  last = state
end
