-- Memory of long text, run by bench/text_memory.sh through voze-luatest:
--   text N   resident memory a Text of N characters of plain ASCII (words and
--            spaces) holds, before and after its first draw (with the shared
--            quad index buffer the draw needs), and the peak of making it
--   print N  the peak resident memory of print of N such characters, or its
--            refusal, and what it holds afterwards
local w = require("voze.window")
local g = require("voze.graphics")
assert(w.setMode(64, 64))

local function status(key)
  for line in io.lines("/proc/self/status") do
    local v = line:match("^" .. key .. ":%s+(%d+)")
    if v then return tonumber(v) * 1024 end
  end
end

local mode, n = arg[1] or "text", tonumber(arg[2] or "10000000")
local s = string.rep("hello world ", math.ceil(n / 12)):sub(1, n)
local f = g.getFont()
f:getWidth("hello world")
collectgarbage()
collectgarbage()
local before = status("VmRSS")

if mode == "text" then
  local txt = g.newText(f, s)
  collectgarbage()
  collectgarbage()
  local held = status("VmRSS") - before
  g.draw(txt, 0, 0)
  g.present()
  collectgarbage()
  -- Everything counted: the draw also makes the shared quad index buffer
  -- (held by GL; a Text draws long runs a piece at a time, so it needs the
  -- indices of 16,383 quads at most, whatever its length).
  local drawn = status("VmRSS") - before
  print(("Text of %d characters: %.1f bytes per character held before its first draw, %.1f after it; "
    .. "peak %.0f MB"):format(n, held / n, drawn / n, status("VmHWM") / 1e6))
  print(("ratio: bytes per character held by a Text of %d ASCII characters, against 64 = %.2fx (goal: <= 1.00)"):format(
    n, held / n / 64))
  print(("ratio: the same once drawn, the shared quad index buffer included, against 64 = %.2fx (goal: <= 1.00)"):format(
    drawn / n / 64))
else
  local ok, err = pcall(g.print, s, 0, 0)
  g.present()
  local peak = status("VmHWM")
  -- What the print keeps once done (its scratch is given back after a very
  -- large one; the shared quad index buffer it grew stays).
  collectgarbage()
  local kept = status("VmRSS") - before
  print(("print of %d characters: %s; peak %.0f MB, %.1f MB held after it"):format(
    n, ok and "drawn" or ("refused: " .. err), peak / 1e6, kept / 1e6))
  print(("ratio: peak resident memory of print of %d characters, against 400 MB = %.2fx (goal: <= 1.00)"):format(
    n, peak / 400e6))
end
