-- Reads the screenshots of runs under --device: the image has the device's
-- pixel size, and the game's red corner square sits in its bottom-right
-- corner (the whole drawable was shown).
local t = require("vtest")
local load = require("screenshot").load

t.each("screenshot under --device", {
  { name = "iPhone 15, landscape", var = "VOZE_IPHONE_PNG", w = 2556, h = 1179 },
  { name = "iPad Pro 13-inch, portrait", var = "VOZE_IPAD_PNG", w = 2064, h = 2752 },
}, function(row)
  local w, h = row.w, row.h
  local img = load(os.getenv(row.var))
  t.same({ img:getDimensions() }, { w, h })
  local r, g = img:getPixel(w - 5, h - 5)
  t.ok(r > 200 and g < 50, "red in the bottom-right corner")
  r = img:getPixel(w - 30, h - 30)
  t.ok(r < 50, "dark beside it")
  r = img:getPixel(5, 5)
  t.ok(r < 50, "dark at the top left")
end)

return t.done()
