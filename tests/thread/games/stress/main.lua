-- Bounded stress: producers and consumers on shared channels, named channel
-- lookups racing with releases, supply/demand ping-pong.
local t = require("vtest")

local PRODUCERS, CONSUMERS, PER = 4, 3, 3000

local producer = [[
  local out, base, n = ...
  for i = 1, n do out:push(base + i) end
]]

local consumer = [[
  local inc, results = ...
  local sum, count = 0, 0
  while true do
    local v = inc:demand()
    if v == "stop" then break end
    sum = sum + v
    count = count + 1
  end
  results:push({ sum = sum, count = count })
]]

local namer = [[
  local id, rounds = ...
  for i = 1, rounds do
    local c = voze.thread.getChannel("shared" .. (i % 7))
    c:push(i)
    c:pop()
    c = nil
    if i % 50 == 0 then collectgarbage() end
  end
  voze.thread.getChannel("namers"):push(id)
]]

local pingpong = [[
  local ping, pong, n = ...
  for i = 1, n do
    local v = ping:demand()
    pong:supply(v + 1)
  end
]]

function voze.load()
  t.case("producers and consumers", function()
    local work, results, relay = voze.thread.newChannel(), voze.thread.newChannel(), {}
    local threads = {}
    for p = 1, PRODUCERS do
      local th = voze.thread.newThread(producer)
      th:start(work, p * 1000000, PER)
      threads[#threads + 1] = th
    end
    for c = 1, CONSUMERS do
      local th = voze.thread.newThread(consumer)
      th:start(work, results)
      threads[#threads + 1] = th
    end
    for p = 1, PRODUCERS do threads[p]:wait() end
    for c = 1, CONSUMERS do work:push("stop") end
    local sum, count = 0, 0
    for c = 1, CONSUMERS do
      local r = results:demand()
      sum, count = sum + r.sum, count + r.count
    end
    for _, th in ipairs(threads) do th:wait(); t.eq(th:getError(), nil) end
    local expected = 0
    for p = 1, PRODUCERS do
      expected = expected + p * 1000000 * PER + PER * (PER + 1) / 2
    end
    t.eq(count, PRODUCERS * PER)
    t.eq(sum, expected)
  end)

  t.case("named channels looked up while released", function()
    local threads = {}
    for i = 1, 4 do
      local th = voze.thread.newThread(namer)
      th:start(i, 400)
      threads[i] = th
    end
    for _, th in ipairs(threads) do th:wait(); t.eq(th:getError(), nil) end
    t.eq(voze.thread.getChannel("namers"):getCount(), 4)
  end)

  t.case("supply and demand ping-pong", function()
    local ping, pong = voze.thread.newChannel(), voze.thread.newChannel()
    local th = voze.thread.newThread(pingpong)
    th:start(ping, pong, 500)
    local v = 0
    for i = 1, 500 do
      ping:push(v)
      v = pong:demand()
    end
    th:wait()
    t.eq(v, 500)
    t.eq(th:getError(), nil)
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
