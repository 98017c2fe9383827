-- With --fixed-dt 0.05 the sound follows the game's virtual clock, not the
-- wall clock: a streamed Source's position moves by exactly the step each
-- frame (even when a frame takes far longer than that), it ends on the
-- frame its last sample is due, and a video paired with its sound shows
-- the picture for the sound's position. Frame i of clip.ogv is grey with
-- luma 16 + 10 * i (10 fps, 20 frames, 2 s of sound).
local t = require("vtest")
local g = voze.graphics
local DT = 0.05
local RATE = 22050
local SECONDS = 1.025 -- ends between two steps

-- A mono 16-bit WAVE file of a quiet tone.
local function wave(seconds)
  local n = math.floor(seconds * RATE)
  local samples = {}
  for i = 0, n - 1 do
    local v = math.floor(3000 * math.sin(i * 0.05)) % 65536
    samples[#samples + 1] = string.char(v % 256, math.floor(v / 256))
  end
  local data = table.concat(samples)
  local function u32(x) return string.char(x % 256, math.floor(x / 256) % 256, math.floor(x / 65536) % 256, math.floor(x / 16777216)) end
  local function u16(x) return string.char(x % 256, math.floor(x / 256)) end
  return "RIFF" .. u32(36 + #data) .. "WAVEfmt " .. u32(16) .. u16(1) .. u16(1) .. u32(RATE) .. u32(RATE * 2)
    .. u16(2) .. u16(16) .. "data" .. u32(#data) .. data
end

local music, video
local frame, started = 0, nil
local log = {}

local shownVideoFrame = require("videoframe")
local function shownFrame() return shownVideoFrame(video) end

function voze.load()
  voze.filesystem.write("tone.wav", wave(SECONDS))
  local f = assert(io.open(assert(os.getenv("VOZE_VIDEO_FIXTURES")) .. "/clip.ogv", "rb"))
  voze.filesystem.write("clip.ogv", f:read("*a"))
  f:close()
  music = voze.audio.newSource("tone.wav", "stream")
  video = g.newVideo("clip.ogv")
end

function voze.draw()
  frame = frame + 1
  if frame == 2 then
    music:play()
    video:play()
    started = voze.timer.getTime()
  end
  -- Frames that take longer than the step on the wall clock.
  if frame == 6 or frame == 7 then voze.timer.sleep(0.2) end
  if started then
    log[#log + 1] = {
      frame = frame, since = voze.timer.getTime() - started,
      music = music:tell(), playing = music:isPlaying(),
      video = video:tell(), shown = shownFrame(),
    }
  end
  if frame < 36 then return end

  t.case("a streamed Source moves by the fixed step", function()
    for _, e in ipairs(log) do
      if e.since < SECONDS then
        -- Mixed at 44100 Hz, the 22050 Hz source may be half a sample behind.
        t.near(e.music, e.since, 1 / RATE, "frame " .. e.frame)
        t.ok(e.playing, "playing at frame " .. e.frame)
      else
        t.ok(not e.playing, "ended at frame " .. e.frame .. " (" .. e.since .. " s)")
      end
    end
  end)
  t.case("a video follows its sound's position on the virtual clock", function()
    for _, e in ipairs(log) do
      t.near(e.video, e.since, 1e-4, "frame " .. e.frame)
      t.eq(e.shown, math.min(math.floor(e.video * 10), 19), "picture at frame " .. e.frame)
    end
  end)
  video:getSource():stop()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
