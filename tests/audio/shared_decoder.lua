-- One Decoder used from several places at once: two streaming sources built
-- on it (refilled by the audio thread) while the game makes SoundData from it,
-- seeks, asks durations and positions. Every use is serialised on the
-- decoder, so this ends cleanly; unserialised it died with SIGSEGV, "double
-- free" or "stack smashing detected" within a few rounds.
local t = require("vtest")
local fixtures = arg[1]

require("voze.filesystem")
local sound = require("voze.sound")
local audio = require("voze.audio")
local mix = require("mix")

local function decoder(name)
  local f = assert(io.open(fixtures .. "/" .. name, "rb"))
  local bytes = f:read("*a")
  f:close()
  -- Small chunks: the audio thread refills often.
  return sound.newDecoder(voze.filesystem.newFileData(bytes, name), 1024)
end

t.each("a decoder shared by two sources and newSoundData", {
  { name = "ogg", "bench.ogg" },
  { name = "flac", "bench.flac" },
  { name = "mp3", "bench.mp3" },
  { name = "wav", "bench.wav" },
  { name = "mod", "song.mod" },
}, function(row)
  local d = decoder(row[1])
  local a, b = audio.newSource(d), audio.newSource(d)
  a:setLooping(true)
  b:setLooping(true)
  t.ok(a:play() and b:play(), "both play")
  for i = 1, 12 do
    mix.render(0.01)
    local sd = sound.newSoundData(d)
    t.ok(sd:getSize() >= 0)
    a:seek(0.05 * i)
    t.ok(b:tell() >= 0)
    t.ok(d:getDuration() ~= 0)
    t.ok(a:getDuration() ~= 0)
    if i % 4 == 0 then
      b:stop()
      b:play()
    end
  end
  a:stop()
  b:stop()
end)

return t.done()
