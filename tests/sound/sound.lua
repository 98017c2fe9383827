-- voze.sound from Lua: decoder choice, formats, SoundData and its sample
-- access. Run twice: as is, and with "nojit" so the engine's own sample
-- functions are used instead of the FFI versions.
local t = require("vtest")
local fixtures, mode = arg[1], arg[2]
if mode == "nojit" then
  jit.off()
end

require("voze.filesystem")
local sound = require("voze.sound")

local function fileData(name, as)
  local f = assert(io.open(fixtures .. "/" .. name, "rb"))
  local bytes = f:read("*a")
  f:close()
  return voze.filesystem.newFileData(bytes, as or name)
end

t.case("the FFI path is on exactly when the JIT is", function()
  local info = debug.getinfo(sound.newSoundData(4).getSample, "S")
  t.eq(info.what == "Lua", mode ~= "nojit")
end)

t.each("decoder formats", {
  { name = "mono16.wav", 1, 16, 44100, 0.5 },
  { name = "stereo16.wav", 2, 16, 22050, 0.25 },
  { name = "mono8.wav", 1, 8, 8000, 1 },
  { name = "stereo24.wav", 2, 16, 48000, 0.5 },
  { name = "stereo16.aiff", 2, 16, 44100, 0.5 },
  { name = "mono16.flac", 1, 16, 44100, 0.5 },
  { name = "stereo.ogg", 2, 16, 22050, 0.25 },
  { name = "UPPER.OGG", 1, 16, 44100, 0.5 },
  { name = "song.mod", 2, 16, 44100 },
}, function(row)
  local d = sound.newDecoder(fileData(row.name))
  t.eq(d:type(), "Decoder")
  t.eq(d:getChannels(), row[1])
  t.eq(d:getBitDepth(), row[2])
  t.eq(d:getSampleRate(), row[3])
  if row[4] then t.near(d:getDuration(), row[4], 0.002) end
  local sd = sound.newSoundData(d)
  t.eq(sd:getChannels(), row[1])
  t.eq(sd:getBitDepth(), row[2])
  if row[4] then
    t.near(sd:getDuration(), row[4], 0.002)
    t.eq(sd:getSampleCount(), math.floor(row[4] * row[3]))
  end
end)

t.each("errors", {
  { name = "unknown extension", function() sound.newDecoder(fileData("mono16.wav", "x.txt")) end,
    'Extension "txt" not supported.' },
  { name = "damaged ogg", function() sound.newDecoder(fileData("truncated.ogg")) end, "Could not read Ogg bitstream" },
  { name = "damaged module", function() sound.newDecoder(fileData("garbage.mod")) end, "Could not load file with ModPlug." },
  { name = "zero channels", function() sound.newSoundData(fileData("zero_channels.wav")) end,
    "Could open audio file for decoding." },
  { name = "no sample count", function() sound.newSoundData(0) end, "Invalid sample count: 0" },
  { name = "24 bits", function() sound.newSoundData(10, 44100, 24) end, "Invalid bit depth: 24" },
  { name = "no rate", function() sound.newSoundData(10, 0) end, "Invalid sample rate: 0" },
  { name = "no channels", function() sound.newSoundData(10, 44100, 16, 0) end, "Invalid channel count: 0" },
  { name = "not a file", function() sound.newDecoder({}) end, "filename, File, or FileData expected" },
  { name = "bad buffer size", function() sound.newDecoder(fileData("mono.ogg"), -1) end, "Invalid decoder buffer size: -1" },
  -- Counts a game computes never become allocations past 2^31 bytes.
  { name = "2^40 samples", function() sound.newSoundData(2^40) end,
    "Sound data too large: 1099511627776 samples of 2 channels at 16 bits (at most 2147483648 bytes and 2147483647 samples)." },
  { name = "int-sized count, stereo", function() sound.newSoundData(2^31 - 1) end,
    "Sound data too large: 2147483647 samples of 2 channels at 16 bits (at most 2147483648 bytes and 2147483647 samples)." },
  { name = "one byte over", function() sound.newSoundData(2^31 + 1, 44100, 8, 1) end,
    "Sound data too large: 2147483649 samples of 1 channels at 8 bits (at most 2147483648 bytes and 2147483647 samples)." },
  { name = "many channels", function() sound.newSoundData(2^20, 44100, 16, 2^20) end,
    "Sound data too large: 1048576 samples of 1048576 channels at 16 bits" },
}, function(row)
  t.raises(row[1], row[2])
end)

-- libmodplug picks its loader from the content: only MOD, S3M, XM and IT
-- content reaches it, whatever the extension says. The MIDI, PAT and ABC
-- loaders crashed, aborted or hung on inputs like these.
local function le16(v) return string.char(v % 256, math.floor(v / 256) % 256) end
local function le32(v) return le16(v % 65536) .. le16(math.floor(v / 65536)) end

-- An IT module with one sample packed with IT 2.14 compression, claiming
-- 2^20 samples from the 20 bytes left in the file.
local function packedIT()
  local header = "IMPM" .. ("\0"):rep(28) .. le16(1) .. le16(0) .. le16(1) .. le16(0) .. ("\0"):rep(152)
  local sample = "IMPS" .. ("\0"):rep(14) .. "\9\64" .. ("\0"):rep(26) .. "\1\0" .. le32(2^20)
    .. le32(0) .. le32(0) .. le32(8363) .. le32(0) .. le32(0) .. le32(280) .. ("\0"):rep(4)
  return header .. "\255" .. le32(200) .. ("\0"):rep(3) .. sample .. ("\255"):rep(20)
end

-- An XM module whose one sample claims 2^32 - 303 bytes: the loader's 32-bit
-- position wraps from the end of the sample header back to the instrument,
-- which it would read again as each of the 8 instruments, 16 MB a time.
local function wrappingXM()
  local header = "Extended Module: " .. ("\0"):rep(43) .. le32(276) .. le16(1) .. le16(0) .. le16(1) .. le16(0)
    .. le16(8) .. le16(0) .. le16(6) .. le16(125) .. ("\0"):rep(256)
  local instrument = le32(263) .. ("\0"):rep(23) .. "\1\0" .. le32(40) .. ("\0"):rep(263 - 33)
  local sample = le32(2^32 - (#instrument + 40)) .. ("\0"):rep(36)
  return header .. instrument .. sample .. ("\0"):rep(61)
end

local function mod()
  local f = assert(io.open(fixtures .. "/song.mod", "rb"))
  local bytes = f:read("*a")
  f:close()
  return bytes
end

t.each("tracker content that no safe loader takes is refused", {
  { name = "truncated MIDI as .mid", "MThd\0\0\0\6\0\1\0\1\0\96MTrk\0\0\0\20\0\144", "x.mid" },
  { name = "the same MIDI again", "MThd\0\0\0\6\0\1\0\1\0\96MTrk\0\0\0\20\0\144", "x.mid" },
  { name = "MIDI named .mod", "MThd\0\0\0\6\0\1\0\1\0\96MTrk" .. ("\0"):rep(2000), "x.mod" },
  { name = "PAT patch", "GF1PATCH110\0ID#000002\0" .. ("\255"):rep(300), "x.pat" },
  { name = "ABC text", "X:1\nT:tune\nK:C\nCDEF|\n", "x.abc" },
  { name = "MMCMP packed", "ziRCONia" .. ("\1"):rep(300), "x.it" },
  { name = "MIDI header on a MOD", "MThd" .. mod():sub(5), "x.mod" },
  { name = "ABC key line on a MOD", "K:C\n" .. mod():sub(5), "x.mod" },
  { name = "15-sample module without a signature", mod():sub(1, 1080) .. "\0\0\0\0" .. mod():sub(1085), "x.mod" },
  { name = "an S3M that is too short", ("\0"):rep(44) .. "SCRM" .. ("\0"):rep(100), "x.s3m" },
  -- 2 orders and 256 instrument pointers claimed; the loader would copy 512
  -- bytes of pointers from a 409-byte file.
  { name = "an S3M whose pointers run past its end",
    ("\0"):rep(32) .. "\2\0\0\1\0\0" .. ("\0"):rep(6) .. "SCRM" .. ("\0"):rep(409 - 48), "x.s3m" },
  { name = "an IT sample packed past the file's end", packedIT(), "x.it" },
  { name = "an XM whose sizes wrap the loader's position", wrappingXM(), "x.xm" },
}, function(row)
  local data = voze.filesystem.newFileData(row[1], row[2])
  t.raises(function() sound.newDecoder(data) end, "Could not load file with ModPlug.")
end)

t.case("a MOD under any tracker extension still plays", function()
  for _, ext in ipairs({ "mod", "it", "mid", "xm" }) do
    local sd = sound.newSoundData(voze.filesystem.newFileData(mod(), "song." .. ext))
    t.ok(sd:getSampleCount() > 0, ext)
  end
end)

t.case("a chunk size of 16383 still decodes", function()
  local sd = sound.newSoundData(sound.newDecoder(fileData("stereo.ogg"), 16383))
  t.near(sd:getDuration(), 0.25, 0.002)
end)

t.case("defaults and counts", function()
  local sd = sound.newSoundData(100)
  t.eq(sd:type(), "SoundData")
  t.ok(sd:typeOf("Data"))
  t.eq(sd:getSampleRate(), 44100)
  t.eq(sd:getBitDepth(), 16)
  t.eq(sd:getChannels(), 2)
  t.eq(sd:getSampleCount(), 100)
  t.eq(sd:getSize(), 400)
  t.near(sd:getDuration(), 100 / 44100, 1e-7)
  t.eq(sd:getSample(199), 0)
  t.raises(function() sd:getSample(200) end, "Attempt to get out-of-range sample!")
  t.raises(function() sd:setSample(200, 0) end, "Attempt to set out-of-range sample!")
  t.raises(function() sd:getSample(-1) end, "Attempt to get out-of-range sample!")
  t.raises(function() sd:getSample(1e300) end, "Attempt to get out-of-range sample!")
  t.raises(function() sd:getSample("x") end, "getSample")
  t.raises(function() sd:setSample(1, "x") end, "setSample")
end)

-- Stored bytes and read-back values, identical on both paths.
t.each("sample conversions", {
  { bits = 16, value = 1, raw = string.char(0xFF, 0x7F), reads = 1 },
  { bits = 16, value = -1, raw = string.char(0x01, 0x80), reads = -1 },
  { bits = 16, value = 0.5, raw = string.char(0xFF, 0x3F), reads = 16383 / 32767 },
  { bits = 16, value = 2, raw = string.char(0xFE, 0xFF), reads = -2 / 32767 },
  { bits = 16, value = 0 / 0, raw = string.char(0, 0), reads = 0 },
  { bits = 8, value = 1, raw = string.char(255), reads = 1 },
  { bits = 8, value = -1, raw = string.char(1), reads = -1 },
  { bits = 8, value = 0.5, raw = string.char(191), reads = 63 / 127 },
  { bits = 8, value = 2, raw = string.char(126), reads = -2 / 127 },
  { bits = 8, value = 0.1, raw = string.char(140), reads = 12 / 127 },
}, function(row)
  local sd = sound.newSoundData(3, 44100, row.bits, 1)
  sd:setSample(1.7, row.value) -- the index is floored
  local b = row.bits / 8
  t.eq(sd:getString():sub(b + 1, 2 * b), row.raw)
  t.near(sd:getSample(1), row.reads, 1e-6)
end)
return t.done()
