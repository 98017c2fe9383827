-- quit("restart") starts the game again in a fresh state; the second run
-- ends the process with status 3.
local first = not voze.filesystem.exists("marker")
local loads = 0

function voze.load()
  loads = loads + 1
  if first then
    assert(voze.filesystem.write("marker", "x"))
    _G.leftover = "from run one"
    package.loaded.leftoverModule = true
  else
    voze.filesystem.remove("marker")
    print(string.format("second run: leftover=%s module=%s loads=%d",
      tostring(_G.leftover), tostring(package.loaded.leftoverModule), loads))
  end
end

function voze.update()
  voze.event.quit(first and "restart" or 3)
end
