local t = require("vtest")

local received = {}

local function drain()
  local got = {}
  for name, a, b, c, d in voze.event.poll() do
    table.insert(got, { name, a, b, c, d })
  end
  return got
end

function voze.load()
  voze.handlers.custom = function(...) table.insert(received, { ... }) end

  t.case("pushed events keep their order and values", function()
    voze.event.push("custom", 1, "two", { 3, k = { 4 } })
    voze.event.push("custom", "second")
    voze.event.push("custom", nil, "after nil")
    voze.event.push("custom", string.rep("x", 40), true, 2.5)
    t.same(drain(), {
      { "custom", 1, "two", { 3, k = { 4 } } },
      { "custom", "second" },
      { "custom" },
      { "custom", string.rep("x", 40), true, 2.5 },
    })
  end)

  t.case("storage errors name the argument", function()
    t.raises(function() voze.event.push("x", function() end) end,
      "Argument 2 can't be stored safely\nExpected boolean, number, string or userdata.")
    t.raises(function() voze.event.push("x", 1, 2, { f = print }) end, "Argument 4 can't be stored safely")
    t.raises(function() voze.event.push(nil) end, "string expected")
    t.eq(#drain(), 0, "nothing was queued")
  end)

  t.case("handlers reject unknown names", function()
    t.raises(function() return voze.handlers.nosuchevent end, "Unknown event: nosuchevent")
  end)

  t.case("clear drops what is queued", function()
    voze.event.push("dropped")
    voze.event.clear()
    t.eq(#drain(), 0)
  end)

  t.case("quit carries its value", function()
    voze.event.quit("restart")
    voze.event.quit()
    t.same(drain(), { { "quit", "restart" }, { "quit" } })
  end)

  voze.event.push("custom", "first")
end

local frame = 0
function voze.update()
  frame = frame + 1
  if frame == 1 then
    -- A worker's push lands after the main thread's older one.
    voze.event.push("custom", "main")
    local th = voze.thread.newThread("require('voze.event').push('custom', 'from thread')\n")
    th:start()
    th:wait()
    return
  end
  t.case("the main loop dispatched everything in FIFO order", function()
    t.same(received, { { "first" }, { "main" }, { "from thread" } })
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
