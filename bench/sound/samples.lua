-- Nanoseconds per SoundData:getSample / setSample call, one bit depth per
-- process (a second depth in the same process measures trace polymorphism).
--   voze-luatest samples.lua jit|nojit 8|16
if arg[1] == "nojit" then
  jit.off()
end
local sound = require("voze.sound")

local function time(label, n, fn)
  fn(math.floor(n / 10)) -- warm up (and let the JIT compile)
  local start = os.clock()
  fn(n)
  local ns = (os.clock() - start) / n * 1e9
  print(string.format("%-28s %8.2f ns/call", label, ns))
end

for _, bits in ipairs({ tonumber(arg[2]) or 16 }) do
  local sd = sound.newSoundData(1000000, 44100, bits, 1)
  local mode = (arg[1] == "nojit" and "jit off" or "jit on") .. ", " .. bits .. "-bit"
  time("setSample (" .. mode .. ")", 5000000, function(n)
    for i = 0, n - 1 do
      sd:setSample(i % 1000000, 0.25)
    end
  end)
  local sum = 0
  time("getSample (" .. mode .. ")", 5000000, function(n)
    for i = 0, n - 1 do
      sum = sum + sd:getSample(i % 1000000)
    end
  end)
end
