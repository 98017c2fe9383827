-- rng_dump's output through voze.math, for rng_model.py:
--   voze-luatest rng_dump.lua jit|nojit fresh | seed <hex64> | state <text>
local mode, what, value = arg[1], arg[2], arg[3]
if mode == "nojit" then
  jit.off()
end
local m = require("voze.math")

local r
if what == "fresh" then
  r = m.newRandomGenerator()
elseif what == "seed" then
  -- Lua numbers cannot hold 64 bits: the seed goes in as its halves.
  value = string.rep("0", 16 - #value) .. value
  r = m.newRandomGenerator(tonumber(value:sub(9, 16), 16), tonumber(value:sub(1, 8), 16))
elseif what == "state" then
  r = m.newRandomGenerator()
  r:setState(value)
else
  os.exit(2)
end

local low, high = r:getSeed()
print(string.format("seed %08x %08x", low, high))
print("state " .. r:getState())
for _ = 1, 8 do
  r:random()
  print("rand -")
end
for _ = 1, 8 do print(string.format("random %.17g", r:random())) end
for _ = 1, 6 do print(string.format("normal %.17g", r:randomNormal())) end
