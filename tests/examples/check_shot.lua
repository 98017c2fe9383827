-- Checks regions of an example's screenshot (written by its headless run):
-- EXAMPLE names the example, EXAMPLE_SHOT the PNG. Regions are fractions of
-- the image, so they hold at any pixel size; each check counts the share of
-- sampled pixels that match a colour (or a test) and bounds it.
local t = require("vtest")
local load = require("screenshot").load

local function near(c, tol)
  return function(p)
    return math.abs(p[1] - c[1]) <= tol and math.abs(p[2] - c[2]) <= tol and math.abs(p[3] - c[3]) <= tol
  end
end

local function bright(p) return p[1] + p[2] + p[3] > 360 end

local function dark(p) return p[1] + p[2] + p[3] < 300 end

-- { what, { x0, y0, x1, y1 }, test, at least, at most }
local checks = {
  physics = {
    { "the dragged box lies on the floor at the left", { 0, 0.75, 0.2, 0.97 }, near({ 240, 140, 60 }, 12), 0.02 },
    { "the ball rests on the bridge", { 0.2, 0.45, 0.72, 0.7 }, near({ 70, 200, 190 }, 12), 0.005 },
    { "the triangle rests on the bridge", { 0.2, 0.45, 0.72, 0.7 }, near({ 230, 90, 150 }, 12), 0.005 },
    { "nothing is left in the sky", { 0, 0.1, 0.7, 0.45 }, function(p)
      return near({ 240, 140, 60 }, 12)(p) or near({ 70, 200, 190 }, 12)(p) or near({ 230, 90, 150 }, 12)(p)
    end, 0, 0 },
    { "the bridge's planks hang between the posts", { 0.3, 0.6, 0.7, 0.7 }, near({ 170, 130, 90 }, 12), 0.02 },
  },
  ui = {
    { "red is on", { 0.04, 0.27, 0.08, 0.29 }, near({ 230, 40, 40 }, 8), 0.95 },
    { "green is off", { 0.37, 0.27, 0.41, 0.29 }, near({ 200, 198, 190 }, 8), 0.95 },
    { "blue is on", { 0.7, 0.27, 0.74, 0.29 }, near({ 40, 40, 240 }, 8), 0.95 },
    { "the swatch is magenta", { 0.1, 0.43, 0.3, 0.6 }, near({ 255, 0, 255 }, 8), 0.95 },
    { "its name is printed on it", { 0.3, 0.48, 0.7, 0.56 }, near({ 255, 255, 255 }, 60), 0.05 },
    { "the paragraph is set below the buttons", { 0.04, 0.75, 0.96, 0.92 }, dark, 0.05, 0.6 },
  },
  fireworks = {
    { "the first burst is where the sky was touched", { 0.2, 0.25, 0.4, 0.45 }, bright, 0.05 },
    { "so is the second", { 0.6, 0.2, 0.8, 0.4 }, bright, 0.05 },
    { "dark sky between them", { 0.47, 0.1, 0.53, 0.6 }, bright, 0, 0 },
    { "dark sky below", { 0, 0.7, 1, 1 }, bright, 0, 0 },
  },
  netdots = {
    -- Drawn from the server's state: the player's dot in the colour the
    -- server gave it, where it was dragged, and the star moved on.
    { "the player's dot is on the first star's place", { 0.49, 0.34, 0.51, 0.36 }, near({ 250, 140, 40 }, 8), 0.9 },
    { "no dot is left where it started", { 0.45, 0.85, 0.55, 0.95 }, near({ 250, 140, 40 }, 8), 0, 0 },
    { "the star has moved on", { 0.19, 0.69, 0.21, 0.71 }, near({ 250, 220, 60 }, 8), 0.9 },
  },
  services = {
    -- The status lights, green when a row's operation succeeded (as laid
    -- out on an iPad mini, portrait).
    { "consent obtained", { 0.057, 0.213, 0.072, 0.227 }, near({ 60, 190, 90 }, 10), 0.9 },
    { "the ad rewarded", { 0.057, 0.383, 0.072, 0.397 }, near({ 60, 190, 90 }, 10), 0.9 },
    { "the coins saved", { 0.057, 0.553, 0.072, 0.567 }, near({ 60, 190, 90 }, 10), 0.9 },
    { "the score reported", { 0.057, 0.723, 0.072, 0.737 }, near({ 60, 190, 90 }, 10), 0.9 },
    { "the coins bought", { 0.057, 0.893, 0.072, 0.907 }, near({ 60, 190, 90 }, 10), 0.9 },
    { "the rows are white cards", { 0.3, 0.16, 0.9, 0.85 }, near({ 255, 255, 255 }, 2), 0.5 },
  },
}

-- The share of pixels in the region (sampled on a grid of about 40x40) for
-- which test holds.
local function share(img, region, test)
  local w, h = img:getDimensions()
  local x0, y0 = math.floor(region[1] * w), math.floor(region[2] * h)
  local x1, y1 = math.min(w - 1, math.floor(region[3] * w)), math.min(h - 1, math.floor(region[4] * h))
  local sx, sy = math.max(1, math.floor((x1 - x0) / 40)), math.max(1, math.floor((y1 - y0) / 40))
  local n, hits = 0, 0
  for y = y0, y1, sy do
    for x = x0, x1, sx do
      n = n + 1
      if test({ img:getPixel(x, y) }) then hits = hits + 1 end
    end
  end
  return hits / n
end

local name = os.getenv("EXAMPLE")
local img = load(os.getenv("EXAMPLE_SHOT"))
local width = tonumber(os.getenv("EXAMPLE_WIDTH"))
if width then
  t.case(name .. ": the screenshot's width", function() t.eq((img:getDimensions()), width) end)
end
local rows = assert(checks[name], "no checks for " .. tostring(name))
for _, c in ipairs(rows) do c.name = c[1] end
t.each(name, rows, function(c)
  local got = share(img, c[2], c[3])
  t.ok(got >= c[4] and got <= (c[5] or 1), string.format("%s: %.3f of the region, expected %g..%g",
    c[1], got, c[4], c[5] or 1))
end)

return t.done()
