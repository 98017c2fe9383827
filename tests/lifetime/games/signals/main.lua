-- Runs until signalled (tests/lifetime/signals.sh sends them). "quit": the
-- quit callback runs and the run ends with its status while a worker computes
-- for ever. "cancel": the game refuses to quit, so only the second signal
-- ends it.
local case
for _, a in ipairs(arg) do
  if a:match("^case=") then case = a:sub(6) end
end

local said = false

function voze.load()
  if case == "quit" then
    voze.thread.newThread("while true do end\n"):start()
  end
end

function voze.update()
  if not said then
    said = true
    print("ready")
    io.stdout:flush()
  end
end

function voze.quit()
  if case == "cancel" then
    print("quit refused")
    io.stdout:flush()
    return true
  end
  print("quit callback ran")
  io.stdout:flush()
end
