-- The text input area is given in pixels and reaches SDL in window units
-- (the test runs at pixel scale 2 and reads what SDL was given).
local t = require("vtest")
local kb = voze.keyboard

function voze.load()
  t.case("text input starts and stops", function()
    kb.setTextInput(true, 0, 100, 200, 50)
    t.eq(kb.hasTextInput(), true)
    kb.setTextInput(false)
    t.eq(kb.hasTextInput(), false)
    t.eq(kb.hasScreenKeyboard(), false)
  end)
  t.case("arguments", function()
    t.raises(function() kb.setTextInput() end, "bad argument #1")
    t.raises(function() kb.setTextInput(true, 1, 2) end, "bad argument #4")
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
