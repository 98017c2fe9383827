-- 4096x4096 ImageData (64 MiB each) pushed one after another to a worker that
-- never loads the image module and only takes them with demand(): each one is
-- freed when the worker drops it, so the resident size stays flat instead of
-- growing by 64 MiB a round.
local t = require("vtest")

local ROUNDS, MIB = 8, 1024 * 1024

local function residentBytes()
  local f = io.open("/proc/self/status")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  local kb = text:match("VmRSS:%s*(%d+)")
  return kb and tonumber(kb) * 1024
end

function voze.load()
  t.case("big data taken by a worker without the module is freed", function()
    if not residentBytes() then return t.skip("no /proc/self/status") end
    local jobs, done = voze.thread.newChannel(), voze.thread.newChannel()
    local th = voze.thread.newThread([[
      local jobs, done = ...
      while true do
        local d = jobs:demand()
        if d == "stop" then break end
        d = nil
        collectgarbage()
        collectgarbage()
        done:push(true)
      end
    ]])
    th:start(jobs, done)
    collectgarbage()
    local before = residentBytes()
    for _ = 1, ROUNDS do
      jobs:push(voze.image.newImageData(4096, 4096))
      collectgarbage()
      collectgarbage()
      done:demand()
    end
    local growth = residentBytes() - before
    print(string.format("resident size grew by %.0f MiB over %d images", growth / MIB, ROUNDS))
    jobs:push("stop")
    th:wait()
    t.eq(th:getError(), nil)
    -- Kept ones would add ROUNDS * 64 MiB; the allowance covers one image in
    -- flight and a sanitizer's quarantine of freed memory.
    t.ok(growth < 256 * MIB, string.format("resident size grew by %.0f MiB", growth / MIB))
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
