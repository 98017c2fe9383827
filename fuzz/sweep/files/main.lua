-- Malformed-file run: every loader of the engine gets the seed files of its
-- fuzz corpus (fuzz/corpus/<name>/, read from the folder named by the
-- environment variable SWEEP_CORPUS) and MUTANTS deterministic mutations of
-- each (bytes flipped, cut short, bytes inserted, a block repeated, sizes
-- set to extremes). Every load must give an object or a Lua error; a crash, a
-- hang or a sanitizer report is a fault. Run by fuzz/sweep/run.sh, which
-- reads the last line:
--   sweep files: loaders L files F errors E loaded K
-- SWEEP_QUICK keeps one mutant per seed and every fifth seed.
local quick = os.getenv("SWEEP_QUICK") ~= nil
local corpus = assert(os.getenv("SWEEP_CORPUS"), "SWEEP_CORPUS names fuzz/corpus")
local MUTANTS = quick and 1 or 24

local function seeds(name, every)
  local list = {}
  local p = io.popen('ls "' .. corpus .. "/" .. name .. '" 2>/dev/null')
  for f in p:lines() do list[#list + 1] = f end
  p:close()
  table.sort(list)
  local out = {}
  for i, f in ipairs(list) do
    if i % (every or 1) == 0 then
      local h = io.open(corpus .. "/" .. name .. "/" .. f, "rb")
      if h then
        out[#out + 1] = { name = f, bytes = h:read("*a") }
        h:close()
      end
    end
  end
  return out
end

local rng = voze.math.newRandomGenerator(27)

local function mutate(s, k)
  local n = #s
  if n == 0 then return string.char(rng:random(0, 255)) end
  local kind = k % 5
  if kind == 0 then -- flip a few bytes
    local b = { s:byte(1, -1) }
    for _ = 1, rng:random(1, 8) do
      local i = rng:random(1, n)
      b[i] = rng:random(0, 255)
    end
    local parts = {}
    for i = 1, #b, 4096 do parts[#parts + 1] = string.char(unpack(b, i, math.min(i + 4095, #b))) end
    return table.concat(parts)
  elseif kind == 1 then -- cut short
    return s:sub(1, rng:random(0, n - 1))
  elseif kind == 2 then -- insert bytes
    local i = rng:random(1, n)
    local ins = {}
    for j = 1, rng:random(1, 64) do ins[j] = string.char(rng:random(0, 255)) end
    return s:sub(1, i) .. table.concat(ins) .. s:sub(i + 1)
  elseif kind == 3 then -- repeat a block
    local i = rng:random(1, n)
    local j = math.min(n, i + rng:random(1, 256))
    return s:sub(1, j) .. s:sub(i, j) .. s:sub(j + 1)
  else -- extremes in a header-sized place: 0x00000000, 0xFFFFFFFF, 0x7FFFFFFF
    local i = rng:random(1, math.min(n, 128))
    local w = ({ "\0\0\0\0", "\255\255\255\255", "\255\255\255\127", "\0\0\0\128" })[rng:random(1, 4)]
    return s:sub(1, i - 1) .. w .. s:sub(i + 4)
  end
end

-- Loaders: the seed folder and what is done with each file (a FileData or
-- its bytes). Every form the game can reach a decoder by.
local function fd(bytes, name) return voze.filesystem.newFileData(bytes, name) end
local loaders = {
  { "image", "ImageData", function(b, n) return voze.image.newImageData(fd(b, n)) end },
  { "image", "Image", function(b, n) return voze.graphics.newImage(fd(b, n)) end, 3 },
  { "image", "ImageFont", function(b, n) return voze.graphics.newImageFont(fd(b, n), "abc") end, 3 },
  { "compressed", "CompressedImageData", function(b, n) return voze.image.newCompressedData(fd(b, n)) end },
  { "compressed", "compressed Image", function(b, n) return voze.graphics.newImage(fd(b, n)) end, 3 },
  { "font", "Rasterizer", function(b, n) return voze.font.newRasterizer(fd(b, n)) end },
  { "font", "Font", function(b, n) return voze.graphics.newFont(fd(b, n), 12):getWidth("Hello") end, 2 },
  { "wave", "Decoder", function(b, n) return voze.sound.newDecoder(fd(b, n .. ".wav")) end },
  { "wave", "SoundData", function(b, n) return voze.sound.newSoundData(fd(b, n .. ".wav")) end },
  { "tracker", "tracker SoundData", function(b, n) return voze.sound.newSoundData(fd(b, n .. ".mod")) end, 4 },
  { "tracker", "stream Source", function(b, n) return voze.audio.newSource(fd(b, n .. ".mod"), "stream") end, 8 },
  { "theora", "VideoStream", function(b, n) return voze.video.newVideoStream(fd(b, n .. ".ogv")) end },
  { "theora", "Video", function(b, n)
      local v = voze.graphics.newVideo(fd(b, n .. ".ogv"))
      v:play()
      voze.timer.sleep(0.01)
      v:getStream():tell()
      return v
    end },
  { "decompress_lz4", "decompress lz4", function(b) return voze.math.decompress(b, "lz4") end },
  { "decompress_zlib", "decompress zlib", function(b) return voze.math.decompress(b, "zlib") end },
  { "decompress_gzip", "decompress gzip", function(b) return voze.math.decompress(b, "gzip") end },
  { "utf8", "utf8", function(b)
      local utf8 = require("utf8")
      return utf8.len(b), pcall(utf8.codepoint, b, 1, -1), voze.graphics.newText(voze.graphics.getFont(), b)
    end },
  { "filesystem", "Lua chunk", function(b, n)
      voze.filesystem.write("sweep_chunk.lua", b)
      return voze.filesystem.load("sweep_chunk.lua")
    end },
  { "filesystem", "lines", function(b, n)
      voze.filesystem.write("sweep_lines.txt", b)
      local c = 0
      for _ in voze.filesystem.lines("sweep_lines.txt") do c = c + 1 end
      return c
    end },
  { "zip", "mounted archive", function(b, n)
      voze.filesystem.write("sweep.zip", b)
      local ok = voze.filesystem.mount("sweep.zip", "sweepmount")
      if ok then
        for _, f in ipairs(voze.filesystem.getDirectoryItems("sweepmount")) do
          pcall(voze.filesystem.read, "sweepmount/" .. f)
        end
        voze.filesystem.unmount("sweep.zip")
      end
      return ok
    end },
  { "gamepad", "gamepad mappings", function(b) return voze.joystick.loadGamepadMappings(b) end },
  { "state", "random state", function(b) return voze.math.newRandomGenerator():setState(b) end },
  { "shader", "shader code", function(b) return voze.graphics.newShader(b) end },
}

-- Seeds that are no corpus of their own: made here.
local made = {
  zip = function()
    local h = io.open(corpus .. "/../../tests/filesystem/fixtures/pack.zip", "rb")
    local s = h and h:read("*a")
    if h then h:close() end
    return s and { { name = "pack.zip", bytes = s } } or {}
  end,
  gamepad = function()
    return { { name = "mapping", bytes = "030000005e0400008e02000014010000,X360 Controller,a:b0,b:b1,x:b2,y:b3,"
      .. "back:b6,guide:b8,start:b7,leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,"
      .. "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
      .. "righttrigger:a5,platform:Linux,\n" } }
  end,
  state = function() return { { name = "state", bytes = "0x0c2ea4bab1fa6908" } } end,
  shader = function()
    return { { name = "shader", bytes = "#define N 4\nextern vec4 c[N];\nvec4 effect(vec4 col, Image t, vec2 tc, "
      .. "vec2 sc) { return Texel(t, tc) * col * c[1]; }\n" } }
  end,
}

local function run()
  local files, errors, loaded, nloaders = 0, 0, 0, 0
  local cache = {}
  for _, l in ipairs(loaders) do
    local folder, name, load, every = l[1], l[2], l[3], l[4]
    local key = folder .. "/" .. (every or 1) .. (quick and "q" or "")
    cache[key] = cache[key] or (made[folder] and made[folder]() or seeds(folder, (every or 1) * (quick and 5 or 1)))
    nloaders = nloaders + 1
    for si, seed in ipairs(cache[key]) do
      for k = 0, MUTANTS do
        local bytes = k == 0 and seed.bytes or mutate(seed.bytes, k)
        io.stderr:write("sweep: ", name, " ", seed.name, " #", k, "\n")
        local ok = pcall(load, bytes, seed.name)
        files = files + 1
        if ok then loaded = loaded + 1 else errors = errors + 1 end
      end
      if si % 20 == 0 then collectgarbage() end
    end
    collectgarbage()
  end
  io.stdout:write(("sweep files: loaders %d files %d errors %d loaded %d\n"):format(nloaders, files, errors, loaded))
  io.stdout:flush()
end

require("scenario").after(3, function()
  run()
  return 0
end)
