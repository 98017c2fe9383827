-- Libraries that only some games need are not loaded at start, and are
-- loaded (and work) on the first call that needs them.
local t = require("vtest")
local ffi = require("ffi")
ffi.cdef[[
size_t gx_get_nsuserdefaults_data(char *buffer, size_t capacity);
int zcloud_create_request_push_slot(const char *key, int unused, const char *text, bool unusedFlag);
int zcloud_get_request_status(int id);
void zcloud_delete_request(int id);
]]
local C = ffi.C

local function mapped(soname)
  local maps = assert(io.open("/proc/self/maps")):read("*a")
  return maps:find("/" .. soname, 1, true) ~= nil
end

-- Each library, and what first needs it.
local cases = {
  { "libsqlite3.so", "a cloud slot saved", function()
    local id = C.zcloud_create_request_push_slot("lazy", 0, "saved", false)
    t.ok(id > 0, "request made")
    local status = 1
    for _ = 1, 500 do
      status = C.zcloud_get_request_status(id)
      if status ~= 1 then break end
      voze.timer.sleep(0.01)
    end
    t.eq(status, 0, "the slot was saved")
    C.zcloud_delete_request(id)
  end },
  { "libplist-2.0.so", "the user defaults read", function()
    local buffer = ffi.new("char[256]")
    C.gx_get_nsuserdefaults_data(buffer, 256)
  end },
  { "libfreetype.so", "the default font made", function()
    local r = voze.font.newRasterizer(12)
    t.ok(r:getHeight() > 0, "the font has glyph metrics")
  end },
  { "libstb.so", "a TGA image decoded", function()
    -- One pixel, 32-bit BGRA, top row first.
    local tga = "\0\0\2" .. ("\0"):rep(9) .. "\1\0\1\0\32\40" .. "\30\20\10\255"
    local image = voze.image.newImageData(voze.filesystem.newFileData(tga, "dot.tga"))
    t.same({ image:getPixel(0, 0) }, { 10, 20, 30, 255 })
  end },
}

function voze.load()
  t.each("not loaded at start", cases, function(c)
    t.eq(mapped(c[1]), false, c[1])
  end)
  t.each("loaded on first use", cases, function(c)
    c[3]()
    t.eq(mapped(c[1]), true, c[1] .. " after " .. c[2])
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
