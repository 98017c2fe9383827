-- Six workers at a time open modules the game never loaded (so they race to
-- create, register and, as their states close, destroy the same instances)
-- and hammer channels, while the game makes and drops objects of its own.
-- A fault shows as a signal ("pure virtual method called"), a hang or a
-- wrong count.
local t = require("vtest")

local WORKERS, ROUNDS, PER = 6, 8, 200

local worker = [[
  local id, results = ...
  local mods = { "voze.image", "voze.sound", "voze.math", "voze.physics", "voze.timer" }
  -- Each worker opens the modules in its own order.
  for i = 1, #mods do
    require(mods[(i + id) % #mods + 1])
  end
  local shared = voze.thread.getChannel("registry" .. (id % 3))
  local mine = voze.thread.newChannel()
  local sum = 0
  for i = 1, ]] .. PER .. [[ do
    local d = voze.image.newImageData(2, 2)
    d:setPixel(1, 1, i % 256, 0, 0, 255)
    mine:push(d)
    sum = sum + select(1, mine:pop():getPixel(1, 1))
    shared:push(i)
    shared:pop()
    local r = voze.math.newRandomGenerator(i)
    sum = sum + (r:random(1, 1) - 1)
    local w = voze.physics.newWorld(0, 0)
    voze.physics.newBody(w, 0, 0)
    if i % 40 == 0 then collectgarbage() end
  end
  results:push(sum)
]]

function voze.load()
  local results = voze.thread.newChannel()
  local expected = 0
  for i = 1, PER do expected = expected + i % 256 end

  t.case("workers opening unloaded modules while the game makes and drops objects", function()
    local got = 0
    for round = 1, ROUNDS do
      local threads = {}
      for w = 1, WORKERS do
        threads[w] = voze.thread.newThread(worker)
        threads[w]:start(w, results)
      end
      -- The game's own churn meanwhile: channels, named lookups, data.
      for i = 1, 300 do
        local c = voze.thread.getChannel("registry" .. (i % 3))
        c:getCount()
        voze.thread.newChannel():push(voze.filesystem.newFileData("x", "x.txt"))
        if i % 50 == 0 then collectgarbage() end
      end
      for w = 1, WORKERS do
        threads[w]:wait()
        t.eq(threads[w]:getError(), nil)
      end
      while results:getCount() > 0 do
        t.eq(results:pop(), expected)
        got = got + 1
      end
    end
    t.eq(got, WORKERS * ROUNDS)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
