-- voze.image with files: decoding by name, File and FileData from the
-- ImageMagick fixtures, and encoding into the save directory.
local t = require("vtest")
require("voze")
local fs = require("voze.filesystem")
local image = require("voze.image")

local fixtures = assert(os.getenv("VOZE_IMAGE_FIXTURES"), "VOZE_IMAGE_FIXTURES is not set")
fs.init(arg[-1] or "voze-luatest")
fs.setSource(fixtures)
fs.setIdentity("image_files")

-- The harness may read real files; games cannot.
local function slurp(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

t.each("the three kinds of file argument", {
  { name = "file name", arg = function() return "png_rgba8.png" end },
  { name = "File", arg = function() return fs.newFile("png_rgba8.png") end },
  { name = "FileData", arg = function() return fs.newFileData("png_rgba8.png") end },
}, function(c)
  local d = image.newImageData(c.arg())
  t.same({ d:getDimensions() }, { 37, 23 })
  t.ok(d:getString() == slurp(fixtures .. "/png_rgba8.png.rgba"), "pixels match ImageMagick's decoding")
end)

t.case("a JPEG decodes through stb_image", function()
  local d = image.newImageData("jpeg_444.jpg")
  t.same({ d:getDimensions() }, { 37, 23 })
end)

t.case("a text file names itself in the error", function()
  t.raises(function() image.newImageData("notes.txt") end,
    "Could not decode file 'notes.txt' to ImageData: unsupported file format")
end)

t.case("a missing file is an error", function()
  t.raises(function() image.newImageData("nope.png") end)
end)

t.case("encode returns a FileData with a default name", function()
  local d = image.newImageData(3, 2)
  d:setPixel(1, 1, 10, 20, 30, 40)
  local png = d:encode("png")
  t.eq(png:type(), "FileData")
  t.eq(png:getFilename(), "Image.png")
  t.eq(png:getString():sub(1, 4), "\137PNG")
  local back = image.newImageData(png)
  t.eq(back:getString(), d:getString())
  t.eq(d:encode("tga"):getFilename(), "Image.tga")
end)

t.case("encode tga of a 2x1 image is 26 bytes", function()
  local d = image.newImageData(2, 1)
  d:setPixel(0, 0, 1, 2, 3, 4)
  d:setPixel(1, 0, 5, 6, 7, 8)
  local s = d:encode("tga"):getString()
  t.eq(#s, 26)
  t.same({ s:byte(13, 16) }, { 2, 0, 1, 0 })
  t.same({ s:byte(19, 26) }, { 3, 2, 1, 4, 7, 6, 5, 8 })
end)

t.case("encode with a file name also writes the save directory", function()
  local d = image.newImageData(4, 4)
  d:mapPixel(function(x, y) return x * 60, y * 60, 0, 255 end)
  local fd = d:encode("png", "shot.png")
  t.eq(fd:getFilename(), "shot.png")
  t.eq(fs.read("shot.png"), fd:getString())
  t.ok(slurp(fs.getSaveDirectory() .. "/shot.png") == fd:getString())
  t.eq(image.newImageData("shot.png"):getString(), d:getString())
end)

t.case("encode refuses unknown formats", function()
  local d = image.newImageData(1, 1)
  t.raises(function() d:encode("jpg") end, "Invalid encoded image format 'jpg'.")
end)

t.case("a failed write is reported", function()
  local d = image.newImageData(1, 1)
  t.raises(function() d:encode("png", "../escape.png") end, "Could not write '../escape.png'")
end)

t.case("compressed data: no container reader accepts ordinary images", function()
  t.eq(image.isCompressed("png_rgba8.png"), false)
  t.raises(function() image.newCompressedData("png_rgba8.png") end,
    "Could not parse compressed data: Unknown format.")
  t.raises(function() image.isCompressed(42) end)
end)

return t.done()
