-- Channel and thread semantics, with workers running real Lua states.
local t = require("vtest")

local CROSS = "boolean, number, string, voze type, or flat table expected"

local threadErrors = {}
function voze.threaderror(thread, msg)
  table.insert(threadErrors, { thread = thread, msg = msg })
end

local failingThread

function voze.load()
  t.case("pop, peek and getCount on one thread", function()
    local c = voze.thread.newChannel()
    t.eq(c:pop(), nil)
    t.eq(c:peek(), nil)
    c:push(1)
    c:push("two")
    c:push(nil)
    t.eq(c:getCount(), 3)
    t.eq(c:peek(), 1)
    t.eq(c:pop(), 1)
    t.eq(c:pop(), "two")
    t.eq(c:getCount(), 1)
    t.eq(c:pop(), nil)
    t.eq(c:getCount(), 0)
    c:push(true)
    c:clear()
    t.eq(c:getCount(), 0)
  end)

  t.case("order holds while the queue wraps and grows", function()
    -- Pops interleaved with pushes move the front around, so growth and
    -- draining happen with the values split across the end of the storage.
    local c = voze.thread.newChannel()
    local nextIn, nextOut = 1, 1
    local function value(i)
      if i % 3 == 0 then return "s" .. i .. string.rep("x", i % 40) end
      if i % 7 == 0 then return { i = i } end
      return i
    end
    for _, step in ipairs({ { 10, 7 }, { 30, 20 }, { 100, 3 }, { 5, 115 }, { 200, 150 } }) do
      for _ = 1, step[1] do c:push(value(nextIn)); nextIn = nextIn + 1 end
      for _ = 1, step[2] do
        local v, want = c:pop(), value(nextOut)
        if type(want) == "table" then t.same(v, want) else t.eq(v, want) end
        nextOut = nextOut + 1
      end
      t.eq(c:getCount(), nextIn - nextOut)
    end
    c:clear()
    t.eq(c:pop(), nil)
    c:push("after clear")
    t.eq(c:pop(), "after clear")
  end)

  t.case("values from a producer thread arrive in order", function()
    local c = voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local c, n = ...
      for i = 1, n do c:push(i % 5 == 0 and tostring(i) or i) end
    ]])
    local N = 20000
    th:start(c, N)
    local ok = true
    for i = 1, N do
      local v = c:demand()
      if v ~= (i % 5 == 0 and tostring(i) or i) then ok = false; t.eq(v, i); break end
    end
    t.ok(ok)
    th:wait()
    t.eq(c:getCount(), 0)
  end)

  t.each("values that cannot cross states", {
    { name = "function", v = function() end },
    { name = "nested function", v = { a = { b = print } } },
    { name = "coroutine", v = coroutine.create(function() end) },
  }, function(row)
    local c = voze.thread.newChannel()
    t.raises(function() c:push(row.v) end, CROSS)
    t.raises(function() c:supply(row.v) end, CROSS)
    t.eq(c:getCount(), 0)
    local th = voze.thread.newThread("local x = ...\n")
    t.raises(function() th:start(1, row.v) end, CROSS)
    t.eq(th:isRunning(), false)
  end)

  t.case("push without a value is an error", function()
    local c = voze.thread.newChannel()
    t.raises(function() c:push() end, CROSS)
  end)

  t.case("nested tables and objects round-trip through a worker", function()
    local inc, out = voze.thread.newChannel(), voze.thread.newChannel()
    local th = voze.thread.newThread("worker.lua")
    t.ok(th:start(inc, out))
    local sent = { 1, "x", { deep = { 2, 3 }, flag = true }, ch = inc }
    inc:push(sent)
    local back = out:demand()
    t.eq(back[1], 1)
    t.eq(back[2], "x")
    t.same(back[3], { deep = { 2, 3 }, flag = true })
    t.eq(back.ch, inc)
    t.eq(back.ch:type(), "Channel")
    local long = string.rep("long string ", 100)
    inc:push(long)
    t.eq(out:demand(), long)
    inc:push("stop")
    th:wait()
    t.eq(th:isRunning(), false)
    t.eq(th:getError(), nil)
  end)

  t.case("supply returns once the value was taken", function()
    local c, done = voze.thread.newChannel(), voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local c, done = ...
      require("voze.timer").sleep(0.05)
      done:push(c:getCount())
      c:pop()
    ]])
    th:start(c, done)
    c:supply("hello")
    t.eq(done:pop(), 1, "the worker saw the value before supply returned")
    t.eq(c:getCount(), 0)
    th:wait()
  end)

  t.case("clear releases a waiting supplier", function()
    local c = voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local c = ...
      while c:getCount() == 0 do require("voze.timer").sleep(0.001) end
      c:clear()
    ]])
    th:start(c)
    c:supply(42)
    th:wait()
    t.eq(c:getCount(), 0)
  end)

  t.case("demand waits for a value from another thread", function()
    local c = voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local c = ...
      require("voze.timer").sleep(0.05)
      c:push("late")
    ]])
    th:start(c)
    t.eq(c:demand(), "late")
    th:wait()
  end)

  t.case("start on a running thread is false; a finished one starts again", function()
    local gate = voze.thread.newChannel()
    local th = voze.thread.newThread("local g = ...\ng:demand()\n")
    t.eq(th:start(gate), true)
    t.eq(th:isRunning(), true)
    t.eq(th:start(gate), false)
    gate:push(1)
    th:wait()
    t.eq(th:isRunning(), false)
    t.eq(th:start(gate), true)
    gate:push(1)
    th:wait()
  end)

  t.case("a thread's error is kept and announced", function()
    failingThread = voze.thread.newThread("error('worker failed')\n")
    failingThread:start()
    failingThread:wait()
    t.ok(failingThread:getError():find("worker failed", 1, true))
  end)

  t.case("values left on a named channel outlive the thread that pushed them", function()
    local th = voze.thread.newThread([[
      voze.thread.getChannel("leftovers"):push("kept")
      voze.thread.getChannel("leftovers"):push({ n = 2 })
    ]])
    th:start()
    th:wait()
    collectgarbage()
    collectgarbage()
    local c = voze.thread.getChannel("leftovers")
    t.eq(c:getCount(), 2)
    t.eq(c:pop(), "kept")
    t.same(c:pop(), { n = 2 })
    t.eq(voze.thread.getChannel("leftovers"), c)
  end)

  t.case("performAtomic returns results and raises after unlocking", function()
    local c = voze.thread.newChannel()
    local a, b = c:performAtomic(function(ch, x, y)
      ch:push(x)
      ch:push(y)
      return ch:getCount(), ch:pop()
    end, "p", "q")
    t.eq(a, 2)
    t.eq(b, "p")
    t.raises(function()
      c:performAtomic(function() error("inside") end)
    end, "inside")
    -- Unlocked again: another thread can use the channel.
    local th = voze.thread.newThread("local c = ...\nc:push('after')\n")
    th:start(c)
    th:wait()
    t.eq(c:getCount(), 2)
  end)

  t.case("performAtomic keeps its channel while a function releases it", function()
    local c = voze.thread.newChannel()
    local n = c:performAtomic(function(ch)
      ch:push(1)
      getmetatable(ch).__gc(ch)
      c = nil
      collectgarbage()
      collectgarbage()
      return 7
    end)
    t.eq(n, 7)
    -- Also when the function raises after releasing it.
    local d = voze.thread.newChannel()
    t.raises(function()
      d:performAtomic(function(ch)
        getmetatable(ch).__gc(ch)
        d = nil
        collectgarbage()
        error("after release")
      end)
    end, "after release")
    collectgarbage()
  end)

  t.case("blocking inside performAtomic raises instead of deadlocking", function()
    local c = voze.thread.newChannel()
    t.raises(function()
      c:performAtomic(function(ch) return ch:demand() end)
    end, "performAtomic")
    t.raises(function()
      c:performAtomic(function(ch) ch:supply(1) end)
    end, "performAtomic")
    c:push(5)
    t.eq(c:performAtomic(function(ch) return ch:demand() end), 5)
  end)

  t.case("newThread sources", function()
    t.raises(function() voze.thread.newThread("no-such-file.lua") end, "no-such-file.lua")
    local fd = voze.filesystem.newFileData("voze.thread.getChannel('fromdata'):push(1)", "job.lua")
    local th = voze.thread.newThread(fd)
    th:start()
    th:wait()
    t.eq(voze.thread.getChannel("fromdata"):pop(), 1)
    local bad = voze.thread.newThread(voze.filesystem.newFileData("error('x')", "named.lua"))
    bad:start()
    bad:wait()
    t.ok(bad:getError():find("^named.lua:1:"), bad:getError())
  end)
end

local frames = 0
function voze.update()
  frames = frames + 1
  if frames < 3 then return end
  t.case("threaderror reached the game with the thread", function()
    local found
    for _, e in ipairs(threadErrors) do
      if e.thread == failingThread then found = e end
    end
    t.ok(found, "no threaderror for the failing thread")
    t.ok(found and found.msg:find("worker failed", 1, true))
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
