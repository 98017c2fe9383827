-- Every event of input.txt, through SDL and the translation, reaches the
-- game's callbacks in order.
local t = require("vtest")

local log = {}
-- Only what the script sent: the window's own first events come before.
local started = false
local function rec(...) if started then table.insert(log, { ... }) end end
function voze.update() started = true end
function voze.load()
  -- The scripted repeat reaches the game only with key repeat on.
  if voze.keyboard then voze.keyboard.setKeyRepeat(true) end
end

local names = { "keypressed", "keyreleased", "textinput", "mousepressed", "mousereleased",
  "mousemoved", "wheelmoved", "touchpressed", "touchmoved", "touchreleased", "focus",
  "visible", "mousefocus", "resize", "lowmemory", "directorydropped" }
for _, n in ipairs(names) do
  voze[n] = function(...) rec(n, ...) end
end
function voze.filedropped(f)
  if not started then return end
  rec("filedropped", f:type(), f:getFilename())
end

function voze.quit()
  t.case("events arrive translated and in order", function()
    local touchId = log[9] and log[9][2]
    t.eq(type(touchId), "userdata")
    local expected = {
      { "keypressed", "space", "space", false },
      { "keyreleased", "space", "space" },
      { "keypressed", "a", "a", false },
      { "keypressed", "a", "a", true },
      { "keypressed", "kp+", "kp+", false },
      { "mousepressed", 10, 20, 1, false },
      { "mousepressed", 10, 20, 2, false },
      { "mousereleased", 10, 20, 3, true },
      -- Touches in pixels of the 1136 by 640 drawable.
      { "touchpressed", touchId, 568, 160, 0, 0, 1 },
      { "touchmoved", touchId, 852, 160, 284, 0, 0.5 },
      { "touchreleased", touchId, 852, 160, 0, 0, 1 },
      { "wheelmoved", 0, -3 },
      { "textinput", "héllo wörld" },
      { "focus", false },
      { "visible", true },
      { "mousefocus", true },
      -- The drawable's real size (the callback gets width and height).
      { "resize", 1136, 640 },
      { "lowmemory" },
      { "mousemoved", 5, 6, 1, -2, false },
      { "directorydropped", "/" },
      { "filedropped", "DroppedFile", "games/input/main.lua" },
    }
    t.eq(#log, #expected)
    for i = 1, math.max(#log, #expected) do
      t.same(log[i], expected[i], "event " .. i)
    end
  end)
  t.case("the quit came at frame 12", function()
    t.eq(require("voze.automation").getFrame(), 12)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
  voze.quit = nil
  return true
end
