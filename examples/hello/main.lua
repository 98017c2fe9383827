-- A tiny example game: counts frames and says goodbye.
local frames = 0

function voze.load()
  print("Hello from Voze " .. voze._version .. " on " .. voze._os)
end

function voze.update(dt)
  frames = frames + 1
end

function voze.quit()
  print("Ran " .. frames .. " frames")
end
