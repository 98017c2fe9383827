-- Under --pixel-scale 2 (an 800x600 window of 1600x1200 pixels), scripted
-- mouse positions are window units and the game sees pixels; touches stay
-- fractions of the window.
local t = require("vtest")

local got = {}
for _, name in ipairs({ "mousemoved", "mousepressed", "mousereleased", "touchpressed" }) do
  voze[name] = function(...) got[name] = { ... } end
end

local frame = 0
function voze.update()
  frame = frame + 1
  if frame < 4 then
    return
  end
  t.case("the window is 800x600 units of 1600x1200 pixels", function()
    local w, h = voze.window.getMode()
    t.same({ w, h }, { 800, 600 })
    t.same({ voze.graphics.getDimensions() }, { 1600, 1200 })
  end)
  t.each("scripted input arrives in pixels", {
    { name = "mousemoved", want = { 200, 100, 20, 10, false } },
    { name = "mousepressed", want = { 201, 101, 1, false } },
    { name = "mousereleased", want = { 1599, 1199, 2, false } },
  }, function(row)
    t.same(got[row.name], row.want)
  end)
  t.case("the pointer position in pixels", function()
    t.same({ voze.mouse.getPosition() }, { 1599, 1199 })
  end)
  t.case("a touch in the middle is in the middle of the pixels", function()
    local id, x, y = unpack(got.touchpressed)
    t.same({ x, y }, { 800, 600 })
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
