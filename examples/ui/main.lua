-- Text and UI: a color mixer. Toggle the red, green and blue lights with
-- touch (or the mouse) and read the name of the mix; the text buttons
-- resize the paragraph below, set with printf in justified lines.
-- Everything is laid out in points and scaled by the screen's pixel scale,
-- so it looks the same on a desktop and under --device.
--   scripts/run ui
--   scripts/run ui --device iphone-15
local scale, W, H       -- pixels per point; the screen in points
local fonts = {}
local buttons = {}
local pressed = {}      -- touch id (or "mouse") -> the button held down
local lights = { red = false, green = false, blue = false }
local textSize = 15
local taps = 0

local names = {
  [0] = "Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White",
}

local function mix()
  return (lights.red and 4 or 0) + (lights.green and 2 or 0) + (lights.blue and 1 or 0)
end

local function font(size)
  if not fonts[size] then
    fonts[size] = voze.graphics.newFont(math.floor(size * scale + 0.5))
  end
  return fonts[size]
end

-- Text is set in a font of the pixel size and drawn at 1/scale inside the
-- scaled layout, so it is crisp at any pixel scale.
local function text(str, x, y, limit, align)
  voze.graphics.printf(str, x, y, limit * scale, align, 0, 1 / scale, 1 / scale)
end

local function button(label, x, y, w, h, color, action)
  buttons[#buttons + 1] = { label = label, x = x, y = y, w = w, h = h, color = color, action = action }
end

local function layout()
  buttons = {}
  local bw, gap = (W - 48) / 3, 12
  for i, name in ipairs({ "red", "green", "blue" }) do
    local color = { i == 1 and 230 or 40, i == 2 and 210 or 40, i == 3 and 240 or 40 }
    button(name:sub(1, 1):upper() .. name:sub(2), 12 + (i - 1) * (bw + gap), H * 0.3 - 28, bw, 56, color,
      function() lights[name] = not lights[name] end)
  end
  button("Smaller text", 12, H * 0.66, (W - 36) / 2, 40, { 90, 90, 120 },
    function() textSize = math.max(9, textSize - 2) end)
  button("Bigger text", 24 + (W - 36) / 2, H * 0.66, (W - 36) / 2, 40, { 90, 90, 120 },
    function() textSize = math.min(27, textSize + 2) end)
end

local function buttonAt(x, y)
  for _, b in ipairs(buttons) do
    if x >= b.x and x <= b.x + b.w and y >= b.y and y <= b.y + b.h then return b end
  end
end

function voze.load()
  scale = voze.window.getPixelScale()
  local pw, ph = voze.graphics.getDimensions()
  W, H = pw / scale, ph / scale
  voze.graphics.setBackgroundColor(245, 242, 235)
  layout()
end

-- A button acts when the finger that pressed it is lifted over it, as on
-- a phone; sliding off cancels.
local function press(id, x, y)
  pressed[id] = buttonAt(x / scale, y / scale)
end

local function release(id, x, y)
  local b = pressed[id]
  pressed[id] = nil
  if b and buttonAt(x / scale, y / scale) == b then
    taps = taps + 1
    b.action()
    print(string.format("%s: mixed %s", b.label, names[mix()]))
  end
end

function voze.touchpressed(id, x, y) press(id, x, y) end
function voze.touchreleased(id, x, y) release(id, x, y) end
function voze.mousepressed(x, y, b, istouch)
  if b == 1 and not istouch then press("mouse", x, y) end
end
function voze.mousereleased(x, y, b, istouch)
  if b == 1 and not istouch then release("mouse", x, y) end
end

function voze.keypressed(key)
  if key == "escape" then voze.event.quit() end
end

local function isHeld(b)
  for _, held in pairs(pressed) do
    if held == b then return true end
  end
  return false
end

local function drawButton(b)
  local g = voze.graphics
  local on = lights[b.label:lower()]
  local c = b.color
  if on == false then c = { 200, 198, 190 } end
  local dim = isHeld(b) and 0.75 or 1
  g.setColor(c[1] * dim, c[2] * dim, c[3] * dim)
  g.rectangle("fill", b.x, b.y, b.w, b.h)
  g.setColor(on == false and 90 or 255, on == false and 90 or 255, on == false and 90 or 255)
  g.setFont(font(16))
  text(b.label, b.x, b.y + b.h / 2 - 10, b.w, "center")
end

function voze.draw()
  local g = voze.graphics
  g.scale(scale)

  g.setColor(40, 40, 50)
  g.setFont(font(28))
  text("Color mixer", 0, H * 0.06, W, "center")
  g.setFont(font(13))
  text("Tap the lights to mix them.", 0, H * 0.06 + 40, W, "center")

  for _, b in ipairs(buttons) do drawButton(b) end

  -- The mix, with its name on it.
  local m = mix()
  g.setColor(lights.red and 255 or 0, lights.green and 255 or 0, lights.blue and 255 or 0)
  g.rectangle("fill", 24, H * 0.42, W - 48, H * 0.2)
  g.setColor(m == 7 and 0 or 255, m == 7 and 0 or 255, m == 7 and 0 or 255)
  g.setFont(font(24))
  text(names[m], 24, H * 0.52 - 14, W - 48, "center")

  -- "justify" spreads every line to the full width, the last one too.
  g.setColor(60, 60, 70)
  g.setFont(font(textSize))
  text("Light mixes by adding: red and green make yellow, all three make white. "
    .. "Paint mixes the other way round. This paragraph is set with printf, justified to "
    .. "the width of the screen; the buttons above change its size.", 16, H * 0.75, W - 32, "justify")

  g.setFont(font(12))
  g.setColor(120, 120, 130)
  text(taps .. " taps", 0, H - 24, W - 12, "right")
end
