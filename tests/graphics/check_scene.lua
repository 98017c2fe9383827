-- Reads the PNG that a --screenshot run of games/scene wrote and checks
-- that it is the scene, the right way up.
local t = require("vtest")
local fs = require("voze.filesystem")
local image = require("voze.image")

local path = os.getenv("VOZE_SCENE_PNG")

t.case("the last presented frame was written as PNG", function()
  local f = assert(io.open(path, "rb"))
  local bytes = f:read("*a")
  f:close()
  local img = image.newImageData(fs.newFileData(bytes, "scene.png"))
  t.same({ img:getDimensions() }, { 64, 48 })
  t.same({ img:getPixel(0, 0) }, { 255, 0, 0, 255 })
  t.same({ img:getPixel(15, 3) }, { 255, 0, 0, 255 })
  t.same({ img:getPixel(16, 0) }, { 0, 255, 0, 255 })
  t.same({ img:getPixel(0, 4) }, { 0, 255, 0, 255 })
  t.same({ img:getPixel(63, 47) }, { 0, 0, 255, 255 })
  t.same({ img:getPixel(55, 39) }, { 0, 255, 0, 255 })
end)

return t.done()
