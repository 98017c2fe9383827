-- Started by file name: echoes what it gets on "in" to "out" until nil-like "stop".
local inc, out = ...
while true do
  local v = inc:demand()
  if v == "stop" then break end
  out:push(v)
end
