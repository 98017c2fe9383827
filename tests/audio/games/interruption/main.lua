-- Audio-session interruptions end to end: the input script (input.txt)
-- posts them at fixed frames, and the game watches its source through them.
local t = require("vtest")

local frame = 0
local source
local seen = {}

function voze.load()
  -- Ten seconds of a quiet tone, streamed would need a file; static is enough.
  local sd = voze.sound.newSoundData(441000, 44100, 16, 1)
  for i = 0, 441000 - 1, 100 do
    sd:setSample(i, 0.1)
  end
  source = voze.audio.newSource(sd)
  t.case("plays on the null output", function()
    t.ok(source:play())
  end)
end

function voze.update(dt)
  frame = frame + 1
  if frame == 5 or frame == 24 then
    voze.timer.sleep(0.1) -- let the null output mix for a while
  end
  seen[frame] = {
    count = voze.audio.getSourceCount(),
    playing = source:isPlaying(),
    tell = source:tell(),
  }
  if frame == 15 or frame == 25 or frame == 32 or frame == 37 then
    -- A second source can only start while the context is there.
    local probe = voze.audio.newSource(voze.sound.newSoundData(100, 44100, 16, 1))
    seen[frame].probe = probe:play()
    probe:stop()
  end
  if frame == 40 then
    t.case("playing before the interruption", function()
      t.ok(seen[9].playing)
      t.eq(seen[9].count, 1)
      t.ok(seen[9].tell > 0.05, "time advances on the null output: " .. seen[9].tell)
    end)
    t.case("no context while interrupted, and nothing reclaimed", function()
      for f = 11, 19 do
        t.eq(seen[f].count, 1, "frame " .. f)
        t.eq(seen[f].playing, true, "still alive at frame " .. f)
      end
      t.eq(seen[15].probe, false, "nothing starts while interrupted")
    end)
    t.case("playing again after the interruption ends", function()
      t.ok(seen[21].playing)
      t.eq(seen[25].probe, true)
      t.ok(seen[25].tell > seen[9].tell + 0.05, "and advances again")
    end)
    t.case("becoming active ends an interruption too", function()
      t.eq(seen[32].probe, false)
      t.eq(seen[37].probe, true)
      t.ok(seen[36].playing)
      t.eq(seen[36].count, 1)
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
