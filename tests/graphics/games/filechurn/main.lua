-- Images loaded by file name must not keep the file's bytes until the
-- collector runs: the collector sees only a small proxy, so a game loading
-- textures in a loop would grow by a whole file per load. The file here is a
-- 1x1 PNG followed by 4 MiB of padding (decoders stop at the image's end), so
-- the decoded image is tiny and the file is what would be kept.
local t = require("vtest")

local function residentKiB()
  local f = io.open("/proc/self/status")
  if not f then return nil end
  for line in f:lines() do
    local kib = line:match("^VmRSS:%s*(%d+)")
    if kib then f:close() return tonumber(kib) end
  end
  f:close()
end

function voze.load()
  local png = voze.image.newImageData(1, 1):encode("png"):getString()
  voze.filesystem.write("padded.png", png .. string.rep("\0", 4 * 1024 * 1024))

  t.case("loading by file name lets the file's bytes go at once", function()
    if not residentKiB() then return t.skip("no /proc here") end
    collectgarbage()
    collectgarbage("stop")
    local images = {}
    -- Warm up allocators and caches before measuring.
    for i = 1, 4 do images[i] = voze.graphics.newImage("padded.png") end
    local before = residentKiB()
    for i = 5, 44 do images[i] = voze.graphics.newImage("padded.png") end
    local grown = residentKiB() - before
    collectgarbage("restart")
    t.eq(images[44]:getWidth(), 1)
    -- Forty files kept would be 160 MiB.
    t.ok(grown < 32 * 1024, "grew by " .. grown .. " KiB")
  end)

  t.case("a FileData the game holds stays usable", function()
    local fd = voze.filesystem.newFileData("padded.png")
    local img = voze.graphics.newImage(fd)
    t.eq(img:getWidth(), 1)
    t.eq(fd:getSize(), #png + 4 * 1024 * 1024)
    t.eq(voze.graphics.newImage(fd):getHeight(), 1)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
