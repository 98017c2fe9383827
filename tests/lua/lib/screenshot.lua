-- Reads a PNG written by a --screenshot run, for tests that check what was
-- drawn where.
local fs = require("voze.filesystem")
local image = require("voze.image")

local M = {}

-- The file as ImageData.
function M.load(path)
  local f = assert(io.open(path, "rb"))
  local bytes = f:read("*a")
  f:close()
  return image.newImageData(fs.newFileData(bytes, "shot.png"))
end

return M
