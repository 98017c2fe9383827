-- Keyboard, mouse and cursors against a real X server: xdotool presses keys
-- and buttons through XTEST, SDL reads them from X, and the state queries
-- must agree.
local t = require("vtest")
local kb, mouse = voze.keyboard, voze.mouse

local function xdo(args)
  local cmd = "xdotool " .. args
  local ok = os.execute(cmd)
  if ok ~= 0 and ok ~= true then t.ok(false, cmd .. " failed") end
end

-- X delivers asynchronously: wait (a frame at a time) until cond holds.
local function waitFor(what, cond)
  for _ = 1, 300 do
    if cond() then return t.ok(true) end
    coroutine.yield()
  end
  t.ok(false, "timed out waiting for " .. what)
  return false
end

local run = coroutine.wrap(function()
  xdo("search --sync --name voze-x11-input windowfocus --sync %1 mousemove --window %1 --sync 40 30")

  t.case("a key held on the X keyboard", function()
    xdo("keydown a")
    waitFor("a down", function() return kb.isDown("a") end)
    t.eq(kb.isDown("nosuchkey", "a"), true)
    t.eq(kb.isScancodeDown("a"), true)
    t.eq(kb.isDown("b"), false)
    xdo("keyup a")
    waitFor("a up", function() return not kb.isDown("a") end)
    t.eq(kb.isScancodeDown("a"), false)
  end)

  t.case("the X layout converts keys and scancodes", function()
    t.eq(kb.getScancodeFromKey("a"), "a")
    t.eq(kb.getKeyFromScancode("return"), "return")
  end)

  t.case("pointer position and buttons from X", function()
    waitFor("pointer at 40, 30", function()
      local x, y = mouse.getPosition()
      return x == 40 and y == 30
    end)
    xdo("mousedown 3")
    -- X's button 3 is the right button: the engine's 2.
    waitFor("right button down", function() return mouse.isDown(2) end)
    t.eq(mouse.isDown(3), false)
    t.eq(mouse.isDown(1), false)
    xdo("mouseup 3")
    waitFor("right button up", function() return not mouse.isDown(2) end)
  end)

  t.case("setPosition warps the X pointer", function()
    mouse.setPosition(100, 120)
    waitFor("pointer at 100, 120", function()
      local x, y = mouse.getPosition()
      return x == 100 and y == 120
    end)
    mouse.setX(7)
    waitFor("pointer at 7, 120", function()
      local x, y = mouse.getPosition()
      return x == 7 and y == 120
    end)
  end)

  t.case("cursors", function()
    t.eq(mouse.hasCursor(), true)
    local hand = mouse.getSystemCursor("hand")
    t.eq(mouse.getSystemCursor("hand"), hand)
    t.eq(hand:getType(), "hand")
    t.ne(mouse.getSystemCursor("arrow"), hand)
    mouse.setCursor(hand)
    t.eq(mouse.getCursor(), hand)
    mouse.setCursor()
    t.eq(mouse.getCursor(), nil)
    local data = voze.image.newImageData(8, 8)
    data:mapPixel(function() return 255, 0, 0, 255 end)
    local c = mouse.newCursor(data, 2, 3)
    t.eq(c:getType(), "image")
    mouse.setCursor(c)
    t.eq(mouse.getCursor(), c)
    mouse.setCursor()
  end)

  t.case("visibility and relative mode", function()
    mouse.setVisible(false)
    t.eq(mouse.isVisible(), false)
    mouse.setVisible(true)
    t.eq(mouse.isVisible(), true)
    mouse.setGrabbed(true)
    t.eq(mouse.isGrabbed(), true)
    mouse.setGrabbed(false)
    t.eq(mouse.isGrabbed(), false)
  end)

  voze.event.quit(t.done() > 0 and 1 or 0)
  while true do coroutine.yield() end
end)

function voze.update() run() end
