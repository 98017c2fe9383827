-- input: quit at frame 3 (cancelled), quit at frame 6 (accepted).
local quits, updatesAfterCancel = 0, 0
function voze.quit()
  quits = quits + 1
  if quits == 1 then return true end
  print(string.format("quits=%d updatesAfterCancel=%d", quits, updatesAfterCancel))
  return false
end
function voze.update()
  if quits == 1 then updatesAfterCancel = updatesAfterCancel + 1 end
end
