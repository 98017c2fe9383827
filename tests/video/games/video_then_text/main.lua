-- Text rasterised after a Video was made looks exactly like the same text
-- rasterised before it: making a video must leave the engine's pixel
-- upload settings alone (with them changed, glyphs of odd widths come out
-- sheared, and the upload reads past each glyph's bitmap).
local t = require("vtest")
local g = voze.graphics
local TEXT = "Wij gaan 13 ml 7,@"

-- The pixels of the text drawn at the top left, as a string.
local function textPixels(font)
  g.clear(0, 0, 0, 255)
  g.origin()
  g.setFont(font)
  g.setColor(255, 255, 255, 255)
  g.print(TEXT, 1, 1)
  local shot = g.newScreenshot()
  local w, h = font:getWidth(TEXT) + 2, font:getHeight() + 2
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local r = shot:getPixel(x, y)
      row[#row + 1] = string.char(r)
    end
    rows[#rows + 1] = table.concat(row)
  end
  return table.concat(rows, "\n")
end

function voze.load()
  local f = assert(io.open(assert(os.getenv("VOZE_VIDEO_FIXTURES")) .. "/odd.ogv", "rb"))
  voze.filesystem.write("odd.ogv", f:read("*a"))
  f:close()
end

function voze.draw()
  t.case("glyphs rasterised after making a video are not sheared", function()
    local sizes = { 11, 13, 17 }
    local before = {}
    for i, size in ipairs(sizes) do before[i] = textPixels(g.newFont(size)) end
    local v = g.newVideo("odd.ogv", false)
    g.draw(v, 0, 0)
    for i, size in ipairs(sizes) do
      local after = textPixels(g.newFont(size))
      t.ok(after == before[i], "text of size " .. size .. " drawn the same after the video")
      t.ok(before[i]:find("[^%z]"), "something was drawn at size " .. size)
    end
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
