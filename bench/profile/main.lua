-- The game of bench/profile_cost.sh. "frames" mode: a frame with some work
-- (200 rectangles, a little arithmetic), run for --frames. "calls N" mode:
-- times N profiler.push/pop pairs against the same loop without them and
-- prints both ("calls: BARE SPANS", ns per iteration), then quits. "nojit" as last argument turns
-- the compiler off (the iOS condition).
local profiler = require("profiler")
local mode, count, nojit
for i = 1, #arg do
  if arg[i] == "frames" or arg[i] == "calls" then
    mode, count = arg[i], tonumber(arg[i + 1])
  elseif arg[i] == "nojit" then
    nojit = true
  end
end
if nojit then
  jit.off()
end

local function timeLoop(n, withSpans)
  local sum = 0
  local start = os.clock()
  if withSpans then
    for i = 1, n do
      profiler.push("work")
      sum = sum + i % 7
      profiler.pop()
    end
  else
    for i = 1, n do
      sum = sum + i % 7
    end
  end
  return (os.clock() - start) * 1e9 / n, sum
end

function voze.load()
  if mode == "calls" then
    -- Interleaved, best of five each.
    local bare, spans = math.huge, math.huge
    for _ = 1, 5 do
      bare = math.min(bare, (timeLoop(count, false)))
      spans = math.min(spans, (timeLoop(count, true)))
    end
    print(string.format("calls: %.3f %.3f", bare, spans))
    voze.event.quit()
  end
end

local x = 0
function voze.update(dt)
  for i = 1, 2000 do
    x = (x + i * dt) % 1000
  end
end

function voze.draw()
  for i = 1, 200 do
    voze.graphics.rectangle("fill", (i * 37) % 780, (i * 53) % 580, 8, 8)
  end
end
