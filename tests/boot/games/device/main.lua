-- Runs under --device. VOZE_EXPECT holds "WxH SCALE MODEL PROCESSORS": the
-- screen in points as the game should see it, and the profile's facts. The
-- frame is dark with a red square in the bottom-right corner, so the
-- screenshot shows whether the whole drawable was used.
local t = require("vtest")
local ffi = require("ffi")
ffi.cdef("size_t gx_get_device_model(char *buffer, size_t capacity);")

local w, h, scale, model, processors = string.match(os.getenv("VOZE_EXPECT"), "^(%d+)x(%d+) (%d+) (%S+) (%d+)$")
w, h, scale, processors = tonumber(w), tonumber(h), tonumber(scale), tonumber(processors)

local function servicesModel()
  local buffer = ffi.new("char[64]")
  local n = ffi.C.gx_get_device_model(buffer, 64)
  return ffi.string(buffer, n)
end

function voze.load()
  t.case("a later setMode keeps the screen, turned as asked", function()
    t.ok(voze.window.setMode(h * 2, w))
    local mw, mh = voze.window.getMode()
    t.same({ mw, mh }, { h, w })
    t.ok(voze.window.setMode(w * 2 + 1, h * 2))
    mw, mh = voze.window.getMode()
    t.same({ mw, mh }, { w, h })
  end)
  t.case("the window is the device's screen in points", function()
    local mw, mh, flags = voze.window.getMode()
    t.same({ mw, mh, flags.fullscreen, flags.resizable }, { w, h, false, false })
    t.same({ voze.window.getDesktopDimensions() }, { w, h })
  end)
  t.case("the drawable has the device's pixel scale", function()
    t.eq(voze.window.getPixelScale(), scale)
    t.same({ voze.graphics.getDimensions() }, { w * scale, h * scale })
    t.eq(voze.window.toPixels(10), 10 * scale)
  end)
  t.case("system facts and the services' model follow the device", function()
    t.eq(voze.system.getOS(), "iOS")
    t.eq(voze.system.getProcessorCount(), processors)
    t.eq(servicesModel(), model)
  end)
end

function voze.draw()
  local pw, ph = voze.graphics.getDimensions()
  voze.graphics.clear(20, 20, 30)
  voze.graphics.setColor(255, 0, 0)
  voze.graphics.rectangle("fill", pw - 20, ph - 20, 20, 20)
end

local finished = false
function voze.quit()
  if finished then return false end
  finished = true
  voze.event.quit(t.done() > 0 and 1 or 0)
  return true
end
