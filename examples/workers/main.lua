-- Work on other threads: a worker counts primes and reports progress through
-- a channel while the main loop keeps running.
--   voze examples/workers --headless
local progress = voze.thread.getChannel("progress")

local workerCode = [[
local limit, progress = ...
local count = 0
for n = 2, limit do
  local prime = true
  for d = 2, math.floor(math.sqrt(n)) do
    if n % d == 0 then prime = false break end
  end
  if prime then count = count + 1 end
  if n % 20000 == 0 then progress:push({ done = n, primes = count }) end
end
progress:push({ finished = true, primes = count })
]]

local worker

function voze.load()
  worker = voze.thread.newThread(workerCode)
  worker:start(200000, progress)
  print("worker started")
end

local frames = 0
function voze.update(dt)
  frames = frames + 1
  local msg = progress:pop()
  while msg do
    if msg.finished then
      print(string.format("%d primes below 200000 (main loop ran %d frames meanwhile)", msg.primes, frames))
      voze.event.quit()
    else
      print(string.format("checked %d numbers, %d primes so far", msg.done, msg.primes))
    end
    msg = progress:pop()
  end
end

function voze.threaderror(thread, message)
  print("worker failed: " .. message)
  voze.event.quit(1)
end
