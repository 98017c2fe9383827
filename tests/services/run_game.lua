-- Runs a fixture game's loop inside voze-luatest: loads the game's main.lua,
-- calls voze.load, then voze.update once per frame (about 1 ms apart) until
-- the game exits the process.
local ffi = require("ffi")
ffi.cdef[[ int usleep(unsigned int usec); ]]

local dir = assert(arg[1], "usage: voze-luatest run_game.lua GAMEDIR")
package.path = dir .. "/?.lua;" .. package.path
voze = require("voze")
dofile(dir .. "/main.lua")
if voze.load then voze.load() end
while true do
  voze.update(0.001)
  ffi.C.usleep(1000)
end
