-- The state queries of voze.touch, voze.keyboard and voze.mouse follow
-- scripted input frame by frame, as they follow real devices.
local t = require("vtest")
local automation = require("voze.automation")
local touch, kb, mouse = voze.touch, voze.keyboard, voze.mouse

local ids = {}
function voze.touchpressed(id) ids[#ids + 1] = id end

local checks = {}

checks[2] = function()
  t.case("two fingers, in the order they went down", function()
    local touches = touch.getTouches()
    t.same(touches, ids)
    t.same({ touch.getPosition(ids[1]) }, { 100, 100 })
    t.eq(touch.getPressure(ids[1]), 0.75)
    t.same({ touch.getPosition(ids[2]) }, { 200, 50 })
  end)
end

checks[3] = function()
  t.case("the first finger lifted: only the second remains", function()
    t.same(touch.getTouches(), { ids[2] })
    t.raises(function() touch.getPosition(ids[1]) end, "Invalid active touch ID: 1")
    t.raises(function() touch.getPressure(ids[1]) end, "Invalid active touch ID: 1")
  end)
end

checks[4] = function()
  t.case("a moved finger reports its new place", function()
    t.same({ touch.getPosition(ids[2]) }, { 300, 200 })
  end)
end

checks[5] = function()
  t.case("held keys and scancodes", function()
    t.eq(kb.isDown("a", "nosuchkey"), true)
    t.eq(kb.isDown({ "nosuchkey", "a" }), true)
    t.eq(kb.isDown("b"), false)
    t.eq(kb.isScancodeDown("lshift"), true)
    t.eq(kb.isScancodeDown("rshift", "nosuchscancode"), false)
  end)
end

checks[6] = function()
  t.case("a released key is up, the other still held", function()
    t.eq(kb.isDown("a"), false)
    t.eq(kb.isDown("lshift"), true)
  end)
end

checks[7] = function()
  t.case("mouse buttons in the engine's numbering", function()
    t.eq(mouse.isDown(2), true)
    t.eq(mouse.isDown(3), false)
    t.eq(mouse.isDown(1, 4), true)
    t.eq(mouse.isDown({ 1, 3 }), false)
    t.same({ mouse.getPosition() }, { 11, 21 })
  end)
  t.each("buttons outside 1..32 are never down", { { 0 }, { -1 }, { 33 }, { 64 }, { 255 }, { 2 ^ 40 }, { -2 ^ 40 }, { 0 / 0 } },
    function(row) t.eq(mouse.isDown(row[1]), false) end)
end

checks[8] = function()
  t.case("released button, moved pointer", function()
    t.eq(mouse.isDown(2), false)
    t.eq(mouse.isDown(4), true)
    t.same({ mouse.getPosition() }, { 30, 40 })
    t.eq(mouse.getX(), 30)
    t.eq(mouse.getY(), 40)
  end)
end

checks[9] = function()
  t.case("the 64-bit id is named whole in the error", function()
    t.same(touch.getTouches(), {})
    t.raises(function() touch.getPosition(ids[2]) end, "Invalid active touch ID: 5000000000")
  end)
  t.case("touch ids must be touch ids", function()
    t.raises(function() touch.getPosition(1) end, "touch id expected")
    t.raises(function() touch.getPosition() end, "touch id expected")
  end)
  t.case("without cursor support, cursors fail with SDL's reason", function()
    -- The offscreen driver has no cursors; tests/input/x11 checks real ones.
    t.eq(mouse.hasCursor(), false)
    t.eq(mouse.getCursor(), nil)
    t.raises(function() mouse.getSystemCursor("hand") end, "Cannot create system cursor: ")
    t.raises(function() mouse.newCursor(voze.image.newImageData(4, 4)) end, "Cannot create cursor: ")
    t.raises(function() mouse.getSystemCursor("pointer") end, "Invalid system cursor type: pointer")
    mouse.setCursor()
    t.eq(mouse.getCursor(), nil)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end

function voze.update()
  local check = checks[automation.getFrame()]
  if check then check() end
end
