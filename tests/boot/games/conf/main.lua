local t = require("vtest")
local c = _G.confSeen

t.case("conf got a table", function() t.eq(type(c), "table") end)
c = c or { window = {}, modules = {} }

t.each("defaults", {
  { k = "title", v = "Untitled" },
  { k = "version", v = "0.10.2" },
  { k = "console", v = false },
  { k = "identity", v = false },
  { k = "appendidentity", v = false },
  { k = "externalstorage", v = false },
  { k = "accelerometerjoystick", v = true },
  { k = "gammacorrect", v = false },
}, function(row) t.eq(c[row.k], row.v, row.k) end)

t.each("window defaults", {
  { k = "width", v = 800 }, { k = "height", v = 600 }, { k = "x", v = nil }, { k = "y", v = nil },
  { k = "minwidth", v = 1 }, { k = "minheight", v = 1 }, { k = "fullscreen", v = false },
  { k = "fullscreentype", v = "desktop" }, { k = "display", v = 1 }, { k = "vsync", v = true },
  { k = "msaa", v = 0 }, { k = "borderless", v = false }, { k = "resizable", v = false },
  { k = "centered", v = true }, { k = "highdpi", v = false }, { k = "title", v = nil }, { k = "icon", v = nil },
}, function(row) t.eq(c.window[row.k], row.v, "window." .. row.k) end)

t.case("every module on by default", function()
  for _, m in ipairs({ "event", "keyboard", "mouse", "timer", "joystick", "touch", "image", "graphics",
    "audio", "math", "physics", "sound", "system", "font", "thread", "window", "video" }) do
    t.eq(c.modules[m], true, m)
  end
end)

t.case("identity is the folder's name", function()
  t.eq(_G.confIdentity, "conf")
  t.eq(voze.filesystem.getIdentity(), "conf")
end)

t.case("an empty configuration titles the window Untitled", function()
  if voze.window then t.eq(voze.window.getTitle(), "Untitled") end
end)

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
