-- A game with spans of its own for --profile runs. Frame 14 is slow inside
-- voze.update (its span "slow thing" takes longer than the first frame's
-- shader compiles), so it is the worst frame and the timer step after it an
-- outlier. Without --profile the module's functions do nothing and span
-- still returns what its function returns.
local t = require("vtest")
local profiler = require("profiler")
local automation = require("voze.automation")

local frame = 0

function voze.load()
  profiler.mark("level loaded")
  -- A worker's spans go on its own track.
  local worker = voze.thread.newThread([[
    local profiler = require("profiler")
    for _ = 1, 3 do
      profiler.push("worker job")
      profiler.pop()
    end
  ]])
  worker:start()
  worker:wait()
  t.case("span returns the function's results", function()
    t.same({ profiler.span("sum", function(a, b) return a + b, "x" end, 2, 3) }, { 5, "x" })
  end)
  t.case("on, bad arguments are errors; off, every call does nothing", function()
    if profiler.isEnabled() then
      t.raises(function() profiler.count("nan", 0 / 0) end, "finite number expected")
      t.raises(function() profiler.push({}) end, "string expected")
    else
      t.eq(select("#", profiler.push({})), 0)
      t.eq(select("#", profiler.count("nan", 0 / 0)), 0)
    end
  end)
end

local function busy(seconds)
  local start = os.clock()
  while os.clock() - start < seconds do end
end

function voze.update(dt)
  frame = frame + 1
  profiler.span("physics step", function()
    profiler.push('a "quoted"\nname')
    profiler.pop()
  end)
  profiler.count("enemies", frame * 2)
  if frame == 14 then
    profiler.push("slow thing")
    busy(0.25)
    profiler.pop()
  end
  -- A span left open by an error or a missing pop ends with its frame.
  if frame == 3 then
    profiler.push("never popped")
  end
end

function voze.draw()
  -- Two blend modes, so that the rectangles cannot share one batched draw.
  voze.graphics.setBlendMode("alpha")
  voze.graphics.rectangle("fill", 10, 10, 20, 20)
  voze.graphics.setBlendMode("add")
  voze.graphics.rectangle("fill", 40, 10, 20, 20)
end

function voze.quit()
  t.case("the frames ran", function()
    t.eq(frame, automation.getFrameLimit())
  end)
  t.done()
end
