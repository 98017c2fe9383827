-- voze.math.compress and decompress: formats, levels, errors, hostile size
-- headers, and the bytes cross-checked with the command-line tools (lz4,
-- gzip, python3's zlib) in both directions.
local t = require("vtest")
local m = require("voze.math")

local tmp = assert(os.getenv("VOZE_TEST_TMP"), "VOZE_TEST_TMP is not set")

local function u32(n)
  return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256)
end

local function writeFile(name, bytes)
  local path = tmp .. "/" .. name
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
  return path
end

local function readFile(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

local function run(cmd)
  local ok = os.execute(cmd)
  t.ok(ok == 0 or ok == true, "command failed: " .. cmd)
end

-- Text, binary noise and long runs, so every encoder path is used.
local samples = {}
do
  local parts = {}
  for i = 1, 3000 do parts[#parts + 1] = "line " .. i .. " of some repetitive save-file text\n" end
  samples.text = table.concat(parts)
  local r = m.newRandomGenerator(5)
  local bytes = {}
  for i = 1, 40000 do bytes[i] = string.char(r:random(0, 255)) end
  samples.noise = table.concat(bytes)
  samples.run = string.rep("z", 100000) .. "end"
  samples.empty = ""
end

t.case("lz4 data is a little-endian size and one block", function()
  local c = m.compress("abc")
  t.eq(c:getFormat(), "lz4")
  local s = c:getString()
  t.eq(s:sub(1, 4), "\3\0\0\0")
  t.eq(c:getSize(), #s)
  t.eq(m.decompress(c), "abc")
  t.eq(m.decompress(s, "lz4"), "abc")
end)

t.case("gzip data starts with the gzip magic and zlib decoding detects it", function()
  local c = m.compress(samples.text, "gzip")
  t.eq(c:getString():sub(1, 2), "\31\139")
  t.eq(m.decompress(c:getString(), "zlib"), samples.text)
  t.eq(m.decompress(m.compress(samples.text, "zlib"):getString(), "gzip"), samples.text)
end)

t.case("high-compression lz4 above level 8", function()
  local fast = m.compress(samples.text, "lz4", 8):getSize()
  local hc = m.compress(samples.text, "lz4", 9):getSize()
  t.ok(hc < fast, "level 9 (" .. hc .. ") smaller than level 8 (" .. fast .. ")")
  t.eq(m.compress(samples.text, "lz4", -1):getSize(), fast)
end)

t.case("zlib levels are clamped", function()
  t.eq(m.compress(samples.text, "zlib", 50):getString(), m.compress(samples.text, "zlib", 9):getString())
  t.eq(m.compress(samples.text, "zlib", -7):getString(), m.compress(samples.text, "zlib", 6):getString())
  t.ok(m.compress(samples.text, "zlib", 0):getSize() > #samples.text, "level 0 stores")
end)

for _, format in ipairs({ "lz4", "zlib", "gzip" }) do
  for _, level in ipairs({ -1, 0, 1, 5, 9 }) do
    t.case("round trip " .. format .. " level " .. level, function()
      for name, s in pairs(samples) do
        local c = m.compress(s, format, level)
        t.eq(c:getFormat(), format)
        t.eq(m.decompress(c), s, name)
        t.eq(m.decompress(c:getString(), format), s, name .. " without the size")
        t.eq(m.decompress(c, format), s, name .. " with a needless format")
      end
    end)
  end
end

t.case("Data objects go in and out", function()
  local c = m.compress(samples.text, "zlib")
  local again = m.compress(c, "lz4") -- CompressedData is Data too
  local zlibbytes = m.decompress(again)
  t.eq(zlibbytes, c:getString())
  t.eq(m.decompress(again, "lz4"), c:getString())
end)

t.each("a megabyte of one byte round-trips", {
  { "lz4" }, { "zlib" }, { "gzip" },
}, function(row)
  local s = string.rep("\0", 1024 * 1024)
  local c = m.compress(s, row[1], 9)
  t.ok(c:getSize() < 10000, row[1] .. " size " .. c:getSize())
  t.eq(m.decompress(c:getString(), row[1]), s)
  t.eq(m.decompress(c), s)
end)

t.case("16 MB of zeros, the most lz4 can expand, is not taken for a bomb", function()
  local s = string.rep("\0", 16 * 1024 * 1024)
  for _, level in ipairs({ 1, 9 }) do
    local c = m.compress(s, "lz4", level)
    t.eq(#m.decompress(c:getString(), "lz4"), #s)
  end
end)

t.each("errors", {
  { name = "short lz4", fn = function() return m.decompress("abc", "lz4") end, err = "Invalid LZ4-compressed data size." },
  { name = "unknown format", fn = function() return m.decompress("abc", "bzip9") end, err = "Invalid compressed data format: bzip9" },
  { name = "unknown compress format", fn = function() return m.compress("abc", "rar") end, err = "Invalid compressed data format: rar" },
  { name = "missing format", fn = function() return m.decompress("abc") end, err = "bad argument #2" },
  { name = "corrupt zlib", fn = function() return m.decompress("\120\156garbage!", "zlib") end, err = "Could not decompress zlib/gzip-compressed data." },
  { name = "not zlib at all", fn = function() return m.decompress("hello world", "gzip") end, err = "Could not decompress zlib/gzip-compressed data." },
  { name = "corrupt lz4", fn = function() return m.decompress(u32(100) .. "\255\255\255\255\255\255", "lz4") end, err = "Could not decompress LZ4-compressed data." },
  { name = "truncated gzip", fn = function()
      local s = m.compress(samples.text, "gzip"):getString()
      return m.decompress(s:sub(1, #s - 20), "gzip")
    end, err = "Could not decompress zlib/gzip-compressed data." },
  { name = "truncated lz4", fn = function()
      local s = m.compress(samples.noise, "lz4"):getString()
      return m.decompress(s:sub(1, #s - 100), "lz4")
    end, err = "Could not decompress LZ4-compressed data." },
  { name = "wrong type", fn = function() return m.compress({}) end, err = "bad argument #1" },
}, function(row)
  t.raises(row.fn, row.err)
end)

t.each("lz4 size headers the data cannot account for are refused", {
  { name = "2 GB from 10 bytes", bytes = u32(0x7FFFFFFF) .. string.rep("\0", 10) },
  { name = "4 GB from 10 bytes", bytes = u32(0xFFFFFFFF) .. string.rep("\0", 10) },
  { name = "over 255 times the block", bytes = u32(255 * 8 + 1) .. string.rep("\0", 8) },
  { name = "anything from no block", bytes = u32(1) },
}, function(row)
  t.raises(function() m.decompress(row.bytes, "lz4") end, "the size header claims")
end)

t.case("a compressed block that ends early reports what it produced", function()
  -- A header that claims more than the block holds, within the possible ratio.
  local c = m.compress("hello", "lz4"):getString()
  local lying = u32(40) .. c:sub(5)
  t.eq(m.decompress(lying, "lz4"), "hello")
end)

-- The command-line tools ------------------------------------------------------

-- Debian's own interpreter when there is one (a version manager's shim on
-- PATH can take seconds per start).
local python = "python3"
do
  local f = io.open("/usr/bin/python3", "rb")
  if f then
    f:close()
    python = "/usr/bin/python3"
  end
end

local lz4legacy = "\2\33\76\24" -- the legacy frame magic, 0x184C2102

t.each("lz4 cross-check", { { "text" }, { "noise" }, { "run" } }, function(row)
  local s = samples[row[1]]
  for _, level in ipairs({ 1, 9 }) do
    -- Ours to the tool: our block in a legacy frame.
    local block = m.compress(s, "lz4", level):getString():sub(5)
    local ours = writeFile("ours.lz4", lz4legacy .. u32(#block) .. block)
    run("lz4 -d -q -f " .. ours .. " " .. tmp .. "/ours.out")
    t.eq(readFile(tmp .. "/ours.out"), s, "lz4 decodes our block")

    -- The tool's to ours: one legacy block (inputs under 8 MB) after our header.
    local input = writeFile("input.bin", s)
    run("lz4 -l -q -f -" .. level .. " " .. input .. " " .. tmp .. "/theirs.lz4")
    local frame = readFile(tmp .. "/theirs.lz4")
    t.eq(frame:sub(1, 4), lz4legacy)
    t.eq(m.decompress(u32(#s) .. frame:sub(9), "lz4"), s, "we decode lz4's block")
  end
end)

t.each("gzip cross-check", { { "text" }, { "noise" }, { "run" }, { "empty" } }, function(row)
  local s = samples[row[1]]
  for _, level in ipairs({ 1, 6, 9 }) do
    local ours = writeFile("ours.gz", m.compress(s, "gzip", level):getString())
    run("gzip -d -c " .. ours .. " > " .. tmp .. "/ours.out")
    t.eq(readFile(tmp .. "/ours.out"), s, "gzip decodes ours")

    local input = writeFile("input.bin", s)
    run("gzip -c -" .. level .. " " .. input .. " > " .. tmp .. "/theirs.gz")
    t.eq(m.decompress(readFile(tmp .. "/theirs.gz"), "gzip"), s, "we decode gzip's")
  end
end)

t.each("zlib cross-check with python3", { { "text" }, { "noise" }, { "run" }, { "empty" } }, function(row)
  local s = samples[row[1]]
  local py = python .. " -c \"import sys, zlib; d = open(sys.argv[1], 'rb').read(); "
  for _, level in ipairs({ 1, 6, 9 }) do
    local ours = writeFile("ours.z", m.compress(s, "zlib", level):getString())
    run(py .. "open(sys.argv[2], 'wb').write(zlib.decompress(d))\" " .. ours .. " " .. tmp .. "/ours.out")
    t.eq(readFile(tmp .. "/ours.out"), s, "python decodes ours")

    local input = writeFile("input.bin", s)
    run(py .. "open(sys.argv[2], 'wb').write(zlib.compress(d, " .. level .. "))\" " .. input .. " " .. tmp .. "/theirs.z")
    local theirs = readFile(tmp .. "/theirs.z")
    t.eq(m.decompress(theirs, "zlib"), s, "we decode python's")
    -- Same library, same settings: the same bytes.
    t.eq(m.compress(s, "zlib", level):getString(), theirs)
  end
end)

return t.done()
