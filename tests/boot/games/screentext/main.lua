-- The error screen's text, read by wrapping the printf it draws with: its
-- traceback starts at the game's frame that failed.
local printf = voze.graphics.printf
function voze.graphics.printf(text, ...)
  print("[screen] " .. string.gsub(text, "\n", "|"))
  return printf(text, ...)
end

local function spawn()
  local world = {}
  return world:getBodies()
end

function voze.update()
  spawn()
end
