-- Files that crashed, hung or exhausted the engine's loaders, through the
-- real binary: each decodes correctly or is refused with a clear message,
-- promptly. They are the fuzz corpus inputs of the same faults.
local t = require("vtest")
local corpus = assert(os.getenv("VOZE_CORPUS"), "VOZE_CORPUS is not set")

-- The game reads its files from its save directory: copy them there.
local function place(path)
  local f = assert(io.open(corpus .. "/" .. path, "rb"))
  local name = path:match("[^/]+$")
  voze.filesystem.write(name, f:read("*a"))
  f:close()
  return name
end

-- The peak resident memory of the process, in KB (Linux).
local function peakKB()
  local f = io.open("/proc/self/status", "r")
  if not f then return 0 end
  local kb = tonumber(f:read("*a"):match("VmHWM:%s*(%d+)")) or 0
  f:close()
  return kb
end

local function refusal(f, ...)
  local ok, err = pcall(f, ...)
  return not ok and tostring(err) or nil
end

function voze.load()
  t.each("refused with a clear message", {
    { "image/hdr_rle_truncated_in_scanline.hdr", "truncated RLE data in HDR" },
    { "image/hdr_rle_zero_count.hdr", "bad RLE data in HDR" },
    { "image/ppm_16bit_truncated.ppm", "truncated PNM data" },
    { "theora/frame_20000x20000_header.ogv", "Invalid video frame size %(20000x20000%)", voze.video.newVideoStream },
  }, function(c)
    local name = place(c[1])
    local started, peak = voze.timer.getTime(), peakKB()
    local err = refusal(c[3] or voze.image.newImageData, name)
    t.ok(err and err:find(c[2]), c[1] .. ": " .. tostring(err))
    t.ok(voze.timer.getTime() - started < 5, "promptly")
    t.ok(peakKB() - peak < 64 * 1024, "without taking memory for what is refused")
  end)

  t.case("a 16-bit PGM decodes to 8 bits", function()
    -- 3x2, largest value 1000: 0, 500, 1000 / 10, 512, 65535 (over the
    -- largest value, so white).
    local d = voze.image.newImageData(place("image/pgm_16bit.pgm"))
    t.same({ d:getDimensions() }, { 3, 2 })
    local grey = {}
    for y = 0, 1 do
      for x = 0, 2 do
        local r, g, b, a = d:getPixel(x, y)
        t.ok(r == g and g == b and a == 255)
        grey[#grey + 1] = r
      end
    end
    t.same(grey, { 0, 128, 255, 3, 131, 255 })
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
