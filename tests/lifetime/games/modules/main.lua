-- The game drops the module proxies or releases them by hand: the modules
-- stay alive while their functions can still be called.
local t = require("vtest")

function voze.load()
  t.case("modules outlive their dropped proxies", function()
    for _, name in ipairs({ "graphics", "image", "event", "filesystem" }) do
      voze._modules[name] = nil
    end
    collectgarbage()
    collectgarbage()
    t.eq(type(voze.graphics.getWidth()), "number")
    t.eq(voze.image.newImageData(2, 2):getWidth(), 2)
    t.ok(voze.filesystem.write("still.txt", "here"))
    t.eq(voze.filesystem.read("still.txt"), "here")
    voze.event.push("still")
    local seen = false
    for name in voze.event.poll() do
      seen = seen or name == "still"
    end
    t.ok(seen, "event module still works")
  end)

  t.case("__gc called on a module proxy", function()
    local p = voze._modules.timer
    getmetatable(p).__gc(p)
    getmetatable(p).__gc(p)
    collectgarbage()
    t.eq(type(voze.timer.getTime()), "number")
    t.eq(type(voze.timer.getDelta()), "number")
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
