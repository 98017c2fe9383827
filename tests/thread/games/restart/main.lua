-- First run: leaves a value on a named channel and starts workers that are
-- still busy when the game restarts: one waiting on a channel, one waiting on
-- another channel inside performAtomic (holding the first one's lock), one
-- computing for ever, one that fails later. Second run: the named channel
-- still has its value, the waiting workers are alive and answer through named
-- channels, the old run's failure is not announced to the new run, events
-- the old run left behind (one carrying its physics body) are gone although a
-- worker kept the event module alive, and the quit ends the process with its
-- status although one worker never stops.
local t = require("vtest")

local second = voze.filesystem.exists("ran")

local function start(code)
  voze.thread.newThread(code):start()
end

local function firstRun()
  assert(voze.filesystem.write("ran", "1"))
  voze.thread.getChannel("carry"):push("from the first run")
  start([[
    require("voze.event")
    local job = voze.thread.getChannel("jobs"):demand()
    voze.thread.getChannel("report"):push("waiter got " .. job)
  ]])
  start([[
    local a, b = voze.thread.getChannel("lockA"), voze.thread.getChannel("lockB")
    a:performAtomic(function() b:demand() end)
    voze.thread.getChannel("report"):push("atomic done")
  ]])
  start("while true do end\n")
  start([[
    voze.thread.getChannel("late"):demand()
    error("failure of the first run")
  ]])
  _G.firstRunGlobal = true
end

local reports, errors, waited, stale = {}, {}, 0, 0

voze.handlers.stale = function()
  stale = stale + 1
end

function voze.threaderror(thread, message)
  errors[#errors + 1] = message
end

function voze.load()
  if not second then
    firstRun()
    return
  end
  voze.filesystem.remove("ran")
  t.case("a restart starts from a fresh state", function()
    t.eq(_G.firstRunGlobal, nil)
  end)
  t.case("a named channel keeps its values across a restart", function()
    local carry = voze.thread.getChannel("carry")
    t.eq(carry:getCount(), 1)
    t.eq(carry:pop(), "from the first run")
  end)
  voze.thread.getChannel("jobs"):push("job 1")
  voze.thread.getChannel("lockB"):push("go")
  voze.thread.getChannel("late"):push("fail now")
end

function voze.update()
  if not second then
    local world = voze.physics.newWorld(0, 0)
    voze.event.quit("restart")
    voze.event.push("stale", voze.physics.newBody(world, 0, 0), world)
    return
  end
  local report = voze.thread.getChannel("report")
  while report:getCount() > 0 do
    reports[#reports + 1] = report:pop()
  end
  -- A few hundred frames after both answers for a stray "threaderror".
  if #reports < 2 or voze.thread.getChannel("late"):getCount() > 0 then
    return
  end
  waited = waited + 1
  if waited < 200 then
    return
  end
  t.case("workers of the first run go on and reach the second run's channels", function()
    table.sort(reports)
    t.same(reports, { "atomic done", "waiter got job 1" })
    -- The old run's channel lock is free again.
    voze.thread.getChannel("lockA"):performAtomic(function() end)
  end)
  t.case("an old run's worker error is not announced to the new run", function()
    t.eq(#errors, 0)
  end)
  t.case("events left by the old run are gone", function()
    t.eq(stale, 0)
  end)
  if t.done() == 0 then
    print("second run clean")
  end
  voze.event.quit(select(2, t.counts()) > 0 and 1 or 0)
end
