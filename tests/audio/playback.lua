-- Playback checked by ear: the test renders the mix on a loopback output
-- and analyses the samples.
local t = require("vtest")
local fixtures = arg[1]

require("voze.filesystem")
require("voze.sound")
local audio = require("voze.audio")
local mix = require("mix")

local function stream(name, bufferSize)
  local f = assert(io.open(fixtures .. "/" .. name, "rb"))
  local bytes = f:read("*a")
  f:close()
  return voze.sound.newDecoder(voze.filesystem.newFileData(bytes, name), bufferSize)
end

local tone440 = mix.tone(440, 3)

local function playing(src)
  t.ok(src:play(), "play")
  mix.render(0.02) -- past OpenAL's start-up ramp
  return src
end

t.case("a tone after play, silence after pause, the tone after resume", function()
  local s = playing(audio.newSource(tone440))
  t.eq(s:getType(), "static")
  t.ok(mix.measure(440) > 0.1, "tone while playing")
  s:pause()
  mix.render(0.02)
  local _, rms = mix.measure(440)
  t.ok(rms < 1e-4, "silent while paused, rms " .. rms)
  s:resume()
  mix.render(0.02)
  t.ok(mix.measure(440) > 0.1, "tone after resume")
  s:stop()
  mix.render(0.02)
  local _, after = mix.measure(440)
  t.ok(after < 1e-4, "silent after stop")
end)

t.case("pitch 2 plays an octave up", function()
  local s = audio.newSource(tone440)
  s:setPitch(2)
  playing(s)
  local left, _, n = mix.render(0.1)
  local a440, a880 = mix.level(left, n, 440), mix.level(left, n, 880)
  t.ok(a880 > 0.1, "880 Hz present: " .. a880)
  t.ok(a440 < a880 / 20, "440 Hz gone: " .. a440)
  s:stop()
end)

t.case("volume 0.5 is about -6 dB", function()
  local s = playing(audio.newSource(tone440))
  local full = mix.measure(440)
  s:setVolume(0.5)
  mix.render(0.05)
  local half = mix.measure(440)
  t.near(mix.db(half, full), -6.02, 0.5)
  s:stop()
end)

t.case("a mono source on the left is louder on the left", function()
  local s = audio.newSource(tone440)
  s:setPosition(-1, 0, 0)
  playing(s)
  local left, right, n = mix.render(0.1)
  local l, r = mix.rms(left, n), mix.rms(right, n)
  t.ok(l > 2 * r, string.format("left %.4f right %.4f", l, r))
  s:stop()
end)

t.case("the listener's volume scales the whole mix", function()
  local s = playing(audio.newSource(tone440))
  local full = mix.measure(440)
  audio.setVolume(0.25)
  mix.render(0.05)
  t.near(mix.db(mix.measure(440), full), -12.04, 0.5)
  audio.setVolume(1)
  s:stop()
end)

t.case("a stream plays through and ends; a looping one keeps sounding", function()
  local once = playing(audio.newSource(stream("mono.ogg")))
  t.eq(once:getType(), "stream")
  t.ok(mix.measure(440) > 0.1)
  mix.render(0.6)
  t.ok(once:isStopped(), "stopped after its end")
  t.eq(audio.getSourceCount(), 0)

  local loop = audio.newSource(stream("mono.ogg"))
  loop:setLooping(true)
  playing(loop)
  for _ = 1, 4 do
    mix.render(0.3)
    t.ok(mix.measure(440, 0.05) > 0.1, "still sounding")
  end
  t.ok(loop:isPlaying())
  -- tell wraps back when the loop point reaches the head of the queue
  t.ok(loop:tell() < 0.5, "tell wrapped: " .. loop:tell())
  loop:stop()
end)

t.each("seek lands where asked", {
  { name = "static seconds", make = function() return audio.newSource(mix.tone(function(s) return s < 1 and 440 or 880 end, 2)) end, 1.5, "seconds" },
  { name = "static samples", make = function() return audio.newSource(mix.tone(function(s) return s < 1 and 440 or 880 end, 2)) end, 66150, "samples" },
  { name = "stream seconds", make = function() return audio.newSource(stream("twotone.ogg")) end, 1.5, "seconds" },
  { name = "stream samples", make = function() return audio.newSource(stream("twotone.ogg")) end, 66150, "samples" },
}, function(row)
  local s = playing(row.make())
  t.ok(mix.measure(440) > 0.1, "starts with 440 Hz")
  s:seek(row[1], row[2])
  local at = s:tell("seconds")
  t.near(at, 1.5, 0.02)
  local left, _, n = mix.render(0.1)
  t.ok(mix.level(left, n, 880) > 0.1, "880 Hz after the seek")
  t.ok(mix.level(left, n, 440) < 0.02, "no 440 Hz after the seek")
  t.near(s:tell(), 1.6, 0.02)
  t.near(s:tell("samples"), 1.6 * 44100, 1000)
  s:stop()
end)

-- isPlaying, isPaused, isStopped after each sequence of calls.
local sequences = {
  { name = "new", {}, "stopped" },
  { name = "play", { "play" }, "playing" },
  { name = "pause", { "play", "pause" }, "paused" },
  { name = "resume", { "play", "pause", "resume" }, "playing" },
  { name = "play resumes", { "play", "pause", "play" }, "playing" },
  { name = "stop", { "play", "stop" }, "stopped" },
  { name = "pause when stopped", { "pause" }, "stopped" },
  { name = "resume when playing", { "play", "resume" }, "playing" },
  { name = "stop then play", { "play", "pause", "stop", "play" }, "playing" },
  { name = "rewind", { "play", "rewind" }, "playing" },
  { name = "rewind paused", { "play", "pause", "rewind" }, "paused" },
}
local expected = {
  playing = { true, false, false },
  paused = { false, true, false },
  stopped = { false, false, true },
}
for _, kind in ipairs({ "static", "stream" }) do
  t.each("state machine " .. kind, sequences, function(row)
    local s = kind == "static" and audio.newSource(tone440) or audio.newSource(stream("long.ogg"))
    for _, call in ipairs(row[1]) do
      s[call](s)
      mix.render(0.05)
    end
    local e = expected[row[2]]
    t.eq(s:isPlaying(), e[1], "isPlaying")
    t.eq(s:isPaused(), e[2], "isPaused")
    t.eq(s:isStopped(), e[3], "isStopped")
    if row[2] == "stopped" then t.eq(s:tell(), 0) end
    s:stop()
  end)
end

t.case("stop then play starts a stream from the beginning", function()
  local s = playing(audio.newSource(stream("twotone.ogg")))
  mix.render(1.2)
  t.ok(mix.measure(880) > 0.1)
  s:stop()
  playing(s)
  t.ok(mix.measure(440) > 0.1, "back at the start")
  t.ok(s:tell() < 0.2)
  s:stop()
end)

t.case("module-wide play, stop and counts", function()
  local a, b = audio.newSource(tone440), audio.newSource(tone440)
  t.ok(audio.play(a))
  t.ok(audio.play(a), "playing again is fine")
  t.eq(audio.getSourceCount(), 1)
  audio.play(b)
  t.eq(audio.getSourceCount(), 2)
  audio.pause()
  t.ok(a:isPaused() and b:isPaused())
  audio.resume()
  t.ok(a:isPlaying() and b:isPlaying())
  audio.stop()
  t.eq(audio.getSourceCount(), 0)
  t.ok(a:isStopped() and b:isStopped())
  audio.play(a)
  audio.stop(a)
  t.ok(a:isStopped())
  t.raises(function() audio.stop(1) end, "Source expected")
end)

t.case("a finished static source gives its name back", function()
  local s = audio.newSource(mix.tone(440, 0.1))
  s:play()
  t.eq(audio.getSourceCount(), 1)
  mix.render(0.2)
  t.eq(audio.getSourceCount(), 0)
  t.ok(s:isStopped())
end)

t.case("durations", function()
  local s = audio.newSource(mix.tone(440, 0.5, 1, 22050))
  t.near(s:getDuration(), 0.5, 1e-6)
  t.eq(s:getDuration("samples"), 11025)
  local st = audio.newSource(stream("mono.ogg"))
  t.near(st:getDuration(), 0.5, 0.001)
  t.near(st:getDuration("samples"), 22050, 50)
  t.raises(function() s:getDuration("minutes") end, "Invalid Source time unit: minutes")
  t.raises(function() s:seek(-1) end, "can't seek to a negative position")
end)

t.case("seek and tell on a stopped source do nothing", function()
  local s = audio.newSource(tone440)
  s:seek(1)
  t.eq(s:tell(), 0)
  playing(s)
  t.ok(s:tell() < 0.1, "starts at the beginning")
  s:stop()
end)

t.case("newSource conversions", function()
  local fromFile = audio.newSource(voze.filesystem.newFileData(assert(io.open(fixtures .. "/mono.ogg", "rb")):read("*a"), "mono.ogg"), "static")
  t.eq(fromFile:getType(), "static")
  t.eq(audio.newSource(stream("mono.ogg"), "static"):getType(), "static")
  t.eq(audio.newSource(tone440, "stream"):getType(), "static")
  t.eq(audio.newSource(stream("mono.ogg")):getType(), "stream")
  t.raises(function() audio.newSource(tone440, "loud") end, "Invalid source type: loud")
  t.raises(function() audio.newSource(42) end, "Decoder or SoundData expected")
  t.raises(function() audio.newSource(stream("quad.wav")) end,
    "4-channel Sources with 16 bits per sample are not supported.")
end)

t.case("source properties", function()
  local s = audio.newSource(tone440)
  s:setCone(1, 1)
  local inner, outer, vol = s:getCone()
  t.near(inner, 0.99484, 1e-4)
  t.near(outer, 0.99484, 1e-4)
  t.eq(vol, 0)
  s:setCone(math.pi, math.pi, 0.5)
  t.near(s:getCone(), math.pi, 1e-5)
  s:setAttenuationDistances(2, 2e6)
  t.same({ s:getAttenuationDistances() }, { 2, 1000000 })
  s:setRolloff(0)
  t.eq(s:getRolloff(), 0)
  t.raises(function() s:setRolloff(-1) end, "Invalid rolloff: -1. Must be > 0.")
  t.raises(function() s:setAttenuationDistances(-1, 2) end, "Invalid distances: -1, 2. Must be > 0")
  t.raises(function() s:setVolumeLimits(0, 1.5) end, "Invalid volume limits: [0:1.5]. Must be in [0:1]")
  s:setVolumeLimits(0.25, 0.75)
  t.same({ s:getVolumeLimits() }, { 0.25, 0.75 })
  for _, p in ipairs({ 0, -1, math.huge, 0 / 0 }) do
    t.raises(function() s:setPitch(p) end, "Pitch has to be finite and not NaN.")
  end
  s:setDirection(1, 2, 3)
  playing(s)
  t.same({ s:getDirection() }, { 1, 2, 3 })
  s:stop()
  t.same({ s:getDirection() }, { 1, 2, 3 }, "kept after stop")
  s:setRelative(true)
  t.ok(s:isRelative())
  t.eq(s:getChannels(), 1)

  local stereo = audio.newSource(mix.tone(440, 0.1, 2))
  t.eq(stereo:getChannels(), 2)
  t.raises(function() stereo:setPosition(1, 0, 0) end, "only available for mono Sources")
  t.raises(function() stereo:getCone() end, "only available for mono Sources")
  stereo:setVolume(0.5)
  stereo:setPitch(1.5)
  stereo:setLooping(true)
  t.ok(stereo:isLooping())

  local c = s:clone()
  t.ok(c ~= s)
  t.same({ c:getDirection() }, { 1, 2, 3 })
  t.ok(c:isStopped())
end)

t.case("listener", function()
  audio.setPosition(1, 2)
  t.same({ audio.getPosition() }, { 1, 2, 0 })
  audio.setPosition(0, 0, 0)
  audio.setVelocity(3, 4, 5)
  t.same({ audio.getVelocity() }, { 3, 4, 5 })
  audio.setVelocity(0, 0, 0)
  audio.setOrientation(0, 0, -1, 0, 1, 0)
  t.same({ audio.getOrientation() }, { 0, 0, -1, 0, 1, 0 })
  t.raises(function() audio.setOrientation(0, 0, -1) end, "number expected")
  audio.setDopplerScale(2)
  audio.setDopplerScale(-1)
  t.eq(audio.getDopplerScale(), 2)
  audio.setDopplerScale(1)
  t.eq(audio.getDistanceModel(), "inverseclamped")
  for _, m in ipairs({ "none", "inverse", "linear", "linearclamped", "exponent", "exponentclamped", "inverseclamped" }) do
    audio.setDistanceModel(m)
    t.eq(audio.getDistanceModel(), m)
  end
  t.raises(function() audio.setDistanceModel("far") end, "Invalid distance model: far")
end)

t.case("a moving source is Doppler-shifted", function()
  local s = audio.newSource(tone440)
  s:setVelocity(-100, 0, 0)
  s:setPosition(10, 0, 0) -- coming closer
  playing(s)
  local _, right, n = mix.render(0.2) -- a source at +x sounds on the right
  local shifted = 440 * 343.3 / (343.3 - 100)
  local up, base = mix.level(right, n, shifted), mix.level(right, n, 440)
  t.ok(up > 4 * base, string.format("pitch rises: %.4f at %.1f Hz, %.4f at 440 Hz", up, shifted, base))
  s:stop()
end)

return t.done()
