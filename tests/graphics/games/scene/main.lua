-- A small scene for the automation tests: a red bar along the top-left, a
-- blue block at the bottom-right, on a green background.
local red, blue

function voze.load()
  local g = voze.graphics
  g.setBackgroundColor(0, 255, 0)
  red = g.newCanvas(16, 4)
  red:renderTo(function() g.clear(255, 0, 0, 255) end)
  blue = g.newCanvas(8, 8)
  blue:renderTo(function() g.clear(0, 0, 255, 255) end)

  local w, h = g.getDimensions()
  print(string.format("scale=%g topixels=%g frompixels=%g dims=%dx%d", voze.window.getPixelScale(),
    voze.window.toPixels(14), voze.window.fromPixels(28), w, h))

  if arg[#arg] == "--ask" then
    local pressed = voze.window.showMessageBox("Question", "Which?", { "One", "Two", "Three" })
    print("pressed=" .. pressed)
  end
end

function voze.draw()
  local g = voze.graphics
  local w, h = g.getDimensions()
  g.draw(red, 0, 0)
  g.draw(blue, w - 8, h - 8)
end
