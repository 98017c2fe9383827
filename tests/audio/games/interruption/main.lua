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
  if frame == 40 then
    t.case("playing before the interruption", function()
      t.ok(seen[9].playing)
      t.eq(seen[9].count, 1)
      t.ok(seen[9].tell > 0.05, "time advances on the null output: " .. seen[9].tell)
    end)
    t.case("no context while interrupted, and nothing reclaimed", function()
      for f = 11, 19 do
        t.eq(seen[f].count, 1, "frame " .. f)
        t.eq(seen[f].playing, false, "frame " .. f)
      end
    end)
    t.case("playing again after the interruption ends", function()
      t.ok(seen[21].playing)
      t.ok(seen[25].tell > seen[9].tell + 0.05, "and advances again")
    end)
    t.case("becoming active ends an interruption too", function()
      t.eq(seen[31].playing, false)
      t.ok(seen[36].playing)
      t.eq(seen[36].count, 1)
    end)
    voze.event.quit(t.done() > 0 and 1 or 0)
  end
end
