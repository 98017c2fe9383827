-- The source pool on a device that grants 6 sources (see six-sources.conf).
local t = require("vtest")
require("voze.sound")
local audio = require("voze.audio")
local mix = require("mix")

local short = mix.tone(440, 0.1)
local long = mix.tone(440, 5)

t.case("with every name lent out, play fails until one ends", function()
  local sources = {}
  for i = 1, 5 do
    sources[i] = audio.newSource(long)
    t.ok(sources[i]:play(), "source " .. i)
  end
  local ending = audio.newSource(short)
  t.ok(ending:play(), "the sixth")
  t.eq(audio.getSourceCount(), 6)

  local extra = audio.newSource(long)
  t.eq(extra:play(), false, "no name left")
  t.ok(extra:isStopped())
  t.eq(audio.play(extra), false)

  mix.render(0.2) -- the short one ends and gives its name back
  t.eq(audio.getSourceCount(), 5)
  t.ok(extra:play(), "a name is free again")
  t.ok(extra:isPlaying())
  audio.stop()
  t.eq(audio.getSourceCount(), 0)
end)

t.case("the refill thread reclaims a finished source by itself", function()
  local ffi = require("ffi")
  ffi.cdef("int usleep(unsigned int usec);")
  local s = audio.newSource(short)
  s:play()
  t.eq(audio.getSourceCount(), 1)
  mix.render(0.15) -- played out; only the thread's own turn may reclaim it now
  local waited = 0
  while audio.getSourceCount() > 0 and waited < 200 do
    ffi.C.usleep(1000)
    waited = waited + 1
  end
  t.eq(audio.getSourceCount(), 0)
  t.ok(waited < 50, "reclaimed within a few turns, waited " .. waited .. " ms")
end)

return t.done()
