-- A method the game forgot: the traceback starts at the call that failed.
local world = {}

local function spawn()
  return world:getBodies()
end

function voze.update()
  spawn()
end
