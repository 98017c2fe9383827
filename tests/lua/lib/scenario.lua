-- The game loop of a fixture game that runs one named scenario: the
-- scenario is a function run as a coroutine, resumed once a frame, so it
-- waits for the engine or a service with frame().
--
--   local sc = require("scenario")
--   sc.play(scenarios, os.getenv("VOZE_TEST_SCENARIO"))
--
-- A game whose checks need no frames of their own: sc.after(n, fn).
--
-- By default the outcome is vtest's: an error in the scenario is a failed
-- case and the game quits with 1 when any case failed. A game with its own
-- counting passes on_error(err) and finish() instead.

local M = {}

-- A line on stdout at once, so a driver reading it sees it while the game runs.
function M.say(line)
  io.stdout:write(line, "\n")
  io.stdout:flush()
end

-- One frame of the game loop.
M.frame = coroutine.yield

function M.frames(n)
  for _ = 1, n do M.frame() end
end

function M.play(scenarios, name, on_error, finish)
  local run = scenarios[name]
  if not run then
    M.say("unknown scenario " .. tostring(name))
    os.exit(2)
  end
  if not on_error then
    local t = require("vtest")
    on_error = function(err)
      M.say("FAIL " .. name .. ": error: " .. tostring(err))
      t.case("scenario", function() error(err) end)
    end
    finish = function() voze.event.quit(t.done() > 0 and 1 or 0) end
  end
  local co = coroutine.create(run)
  voze = voze or {}
  function voze.update()
    local ok, err = coroutine.resume(co)
    if not ok then on_error(err) end
    if not ok or coroutine.status(co) == "dead" then finish() end
  end
end

-- Runs fn once, in the update of the game's n-th frame (the window and the
-- modules have settled by then), and quits with the status fn returns.
function M.after(n, fn)
  local frame = 0
  voze = voze or {}
  function voze.update()
    frame = frame + 1
    if frame == n then voze.event.quit(fn()) end
  end
end

return M
