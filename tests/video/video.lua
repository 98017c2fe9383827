-- voze.video through the real modules: a Video drawn in a window follows
-- its sound (rendered on a loopback device, so the audio clock moves only
-- when the test renders it), its own clock, or another video's. Frame i of
-- the fixtures is grey with luma 16 + 10 * i in its top half; sound segment
-- k (half a second each) is a sine of 440, 660, 880, 1100 Hz.
local t = require("vtest")
local fixtures = assert(arg[1], "fixture folder expected")

local window = require("voze.window")
assert(window.setMode(64, 64))
local g = require("voze.graphics")
local fs = require("voze.filesystem")
fs.init(arg[-1] or "voze-luatest")
fs.setSource(fixtures)
fs.setIdentity("video_test")
require("voze.image")
require("voze.sound")
local audio = require("voze.audio")
local video = require("voze.video")
local timer = require("voze.timer")
local mix = require("mix")

-- The frame index on screen after drawing the video.
local videoFrame = require("videoframe")
local function shownFrame(v)
  g.clear(0, 0, 0, 255)
  return videoFrame(v)
end

-- Draws until the worker has caught up with the clock (want shows), or two
-- seconds passed; returns the last frame seen.
local function waitFrame(v, want)
  local deadline = timer.getTime() + 2
  local f
  repeat
    f = shownFrame(v)
    if f ~= want then timer.sleep(0.005) end
  until f == want or timer.getTime() > deadline
  return f
end

-- The loudest of the four tones in the next 50 ms of sound.
local function tone()
  local left, _, n = mix.render(0.05)
  local best, level = nil, 0
  for _, f in ipairs({ 440, 660, 880, 1100 }) do
    local l = mix.level(left, n, f)
    if l > level then best, level = f, l end
  end
  return best, level
end

t.case("a video with sound follows its Source", function()
  local v = g.newVideo("clip.ogv")
  local source = v:getSource()
  t.ok(source, "a Source made from the same file")
  t.eq(v:getStream():getFilename(), "clip.ogv")
  t.same({ v:getDimensions() }, { 64, 48 })
  t.eq(waitFrame(v, 0), 0, "the first frame before playing")

  v:play()
  t.ok(v:isPlaying() and source:isPlaying())
  mix.render(1.2)
  t.near(v:tell(), 1.2, 0.02)
  t.eq(waitFrame(v, 12), 12, "picture at 1.2 s")
  t.eq(tone(), 880, "sound at 1.2 s")

  -- Paused: neither moves.
  v:pause()
  mix.render(0.5)
  t.near(v:tell(), 1.25, 0.03)
  t.eq(waitFrame(v, 12), 12)

  -- Seeking back moves both.
  v:seek(0.3)
  v:play()
  t.eq(waitFrame(v, 3), 3, "picture after seeking to 0.3 s")
  t.eq(tone(), 440, "sound after seeking to 0.3 s")

  -- Rewinding after the end starts over (looping by hand).
  mix.render(2.0)
  v:rewind()
  v:play()
  t.eq(waitFrame(v, 0), 0, "first frame again")
  source:stop()
end)

t.case("a sound track in one Ogg page plays from the start with the picture", function()
  -- mono.ogv's whole sound is one page after the picture's pages.
  local sound = voze.sound.newSoundData("mono.ogv")
  t.eq(sound:getSampleCount(), 44100, "every sample of the 2 s track")
  t.eq(sound:getChannels(), 1)
  local loudest = 0
  for i = 22050, 22150 do loudest = math.max(loudest, math.abs(sound:getSample(i))) end
  t.ok(loudest > 0.3, "the tone, not silence, at 1 s")

  local v = g.newVideo("mono.ogv")
  local source = v:getSource()
  t.ok(source)
  v:play()
  mix.render(0.75)
  t.ok(source:isPlaying(), "the sound still plays after 0.75 s")
  t.near(v:tell(), 0.75, 0.03)
  t.eq(waitFrame(v, 7), 7, "picture at 0.75 s")
  t.eq(tone(), 660, "sound at 0.75 s")
  source:stop()
end)

t.case("without sound a video keeps its own clock", function()
  local v = g.newVideo("clip.ogv", false)
  t.eq(v:getSource(), nil)
  v:play()
  local start = timer.getTime()
  timer.sleep(0.35)
  local f = shownFrame(v)
  local elapsed = timer.getTime() - start
  t.ok(f >= 2 and f <= math.floor(elapsed * 10) + 1, "frame " .. f .. " after " .. elapsed .. " s")
  v:pause()
  local at = v:tell()
  timer.sleep(0.1)
  t.eq(v:tell(), at)
end)

t.case("a file without a sound track", function()
  local v = g.newVideo("silent.ogv")
  t.eq(v:getSource(), nil)
  t.eq(v:isPlaying(), false)
  t.raises(function() g.newVideo("silent.ogv", true) end, "Video had no audio track")
end)

t.case("two videos on one clock run at normal speed", function()
  local a, b = g.newVideo("silent.ogv", false), g.newVideo("clip.ogv", false)
  b:getStream():setSync(a:getStream())
  a:play()
  t.ok(b:isPlaying(), "b follows a's clock")
  local start = timer.getTime()
  timer.sleep(0.3)
  local elapsed = timer.getTime() - start
  t.near(a:tell(), elapsed, 0.05)
  t.near(b:tell(), a:tell(), 0.01)

  -- Detached, b keeps its position and state and runs on alone.
  b:getStream():setSync()
  a:pause()
  t.ok(b:isPlaying())
  t.ok(not a:isPlaying())
end)

t.case("stream and video arguments", function()
  local s = video.newVideoStream("silent.ogv")
  t.eq(s:isPlaying(), false)
  t.eq(s:tell(), 0)
  t.raises(function() s:setSync(5) end, "Source or VideoStream or nil expected, got number")
  local v = g._newVideo(s)
  t.eq(v:getStream(), s)
  t.same({ v:getDimensions() }, { 64, 48 })
  v:setFilter("nearest", "linear")
  t.same({ v:getFilter() }, { "nearest", "linear", 1 })
  t.raises(function() v:setFilter("cubic") end, "Invalid filter mode: cubic")
  local odd = g._newVideo("odd.ogv")
  t.same({ odd:getDimensions() }, { 33, 17 })
  shownFrame(odd)
end)

t.each("files that are not videos", {
  { fs.newFileData("just some text, not an Ogg file at all", "notes.txt"), "Invalid stream" },
  { "missing.ogv", "missing.ogv" },
}, function(c)
  local arg = c[1]
  if type(arg) ~= "string" then
    fs.write("notes.ogv", arg:getString())
    arg = "notes.ogv"
  end
  t.raises(function() video.newVideoStream(arg) end, c[2])
end)

return t.done()
