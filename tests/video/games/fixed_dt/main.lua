-- With --fixed-dt 0.05 a 10 fps video without sound advances half a frame
-- per game frame, whatever the decoder thread is doing: every drawn frame
-- shows exactly the picture for the clock's position. The clock starts at
-- 0.025 s so it never sits on a frame boundary. Frame i of the fixture is
-- grey with luma 16 + 10 * i (20 frames).
local t = require("vtest")
local g = voze.graphics
local DT, FPS, LAST = 0.05, 10, 19

local v
local frame, prevTell = 0, nil
local log = {}

local shownVideoFrame = require("videoframe")
local function shownFrame() return shownVideoFrame(v) end

local function expected(tell)
  return math.min(math.floor(tell * FPS), LAST)
end

function voze.load()
  local f = assert(io.open(assert(os.getenv("VOZE_VIDEO_FIXTURES")) .. "/silent.ogv", "rb"))
  voze.filesystem.write("silent.ogv", f:read("*a"))
  f:close()
  v = g.newVideo("silent.ogv", false)
  v:seek(0.025)
  v:play()
end

-- Frames 1-30 play, 31-35 are paused, 36 seeks back to 0.525 s and plays
-- on past the end of the stream (2 s).
function voze.draw()
  frame = frame + 1
  if frame == 31 then v:pause() end
  if frame == 36 then
    v:seek(0.525)
    v:play()
    prevTell = nil
  end
  local tell = v:tell()
  log[#log + 1] = { frame = frame, tell = tell, shown = shownFrame(), step = prevTell and tell - prevTell,
                    playing = v:isPlaying() }
  prevTell = tell
  if frame < 80 then return end

  t.case("each drawn frame shows the picture for the clock", function()
    for _, e in ipairs(log) do
      t.eq(e.shown, expected(e.tell), "frame " .. e.frame .. " at " .. e.tell .. " s")
    end
  end)
  t.case("the clock moves by the fixed step while playing, not while paused", function()
    for _, e in ipairs(log) do
      if e.step then
        local paused = e.frame >= 32 and e.frame <= 35
        t.near(e.step, paused and 0 or DT, 1e-9, "step at frame " .. e.frame)
      end
    end
    t.near(log[30].tell, log[1].tell + 29 * DT, 1e-9)
    local steps = (log[1].tell - 0.025) / DT
    t.near(steps, math.floor(steps + 0.5), 1e-6, "whole steps since play() at the start")
  end)
  t.case("every picture of the stream is shown, in order, twice", function()
    local seen = {}
    for i = 1, 30 do
      local s = log[i].shown
      seen[s] = (seen[s] or 0) + 1
    end
    local first = log[1].shown
    for i = first + 1, log[30].shown - 1 do t.eq(seen[i], 2, "picture " .. i) end
    t.eq(log[36].shown, 5, "after seeking back to 0.525 s")
    t.eq(log[80].shown, LAST, "the last picture stays after the end")
  end)
  t.case("it plays until the last frame has shown for its time, and again after a seek or play", function()
    for _, e in ipairs(log) do
      local paused = e.frame >= 31 and e.frame <= 35
      t.eq(e.playing, not paused and e.tell < 2.0, "frame " .. e.frame .. " at " .. e.tell .. " s")
    end
    t.ok(not log[80].playing, "ended at the last frame drawn")
    v:seek(1.5)
    t.ok(v:isPlaying(), "a seek back into the stream plays on")
    v:seek(3)
    v:play()
    t.eq(v:tell(), 0, "play after the end starts from the first frame")
    t.ok(v:isPlaying())
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
