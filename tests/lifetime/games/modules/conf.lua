-- Objects made before the modules load whose finalizers call the modules
-- while the state closes at exit.
local early = newproxy(true)
getmetatable(early).__gc = function()
  local results = {}
  for _, f in ipairs({
    function() return voze.graphics.getWidth() end,
    function() return voze.image.newImageData(1, 1) end,
    function() return voze.filesystem.getIdentity() end,
    function() return voze.timer.getTime() end,
    function() return voze.event.push("late") end,
  }) do
    results[#results + 1] = tostring((pcall(f)))
  end
  print("early finalizer ran: " .. table.concat(results, " "))
end
_G.earlyObject = early
_G.earlyData = voze.filesystem.newFileData("made in conf", "conf.txt")
local data = newproxy(true)
getmetatable(data).__gc = function()
  print("data finalizer: " .. tostring(pcall(voze.filesystem.write, "conf.txt", _G.earlyData)))
end
_G.dataFinalizer = data
