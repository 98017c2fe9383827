-- The frame index a video fixture shows: frame i of the fixtures made by
-- tests/video/make_video_fixtures.py is grey with luma 16 + 10 * (i % 20) in
-- its top half. Draws the video at the origin and reads a pixel back.
return function(v)
  local g = voze and voze.graphics or require("voze.graphics")
  g.origin()
  g.draw(v, 0, 0)
  local r = g.newScreenshot():getPixel(5, 5)
  return math.floor(r / 11.64 + 0.5)
end
