-- A tiny example game: counts frames, reacts to keys and touches, and says
-- goodbye. Try it headless with scripted input:
--   voze examples/hello --headless --frames 120 --input examples/hello/input.txt
local frames = 0
local elapsed = 0

function voze.load()
  print("Hello from Voze " .. voze._version .. " on " .. (voze.system and voze.system.getOS() or voze._os))
end

function voze.update(dt)
  frames = frames + 1
  elapsed = elapsed + dt
  if frames % 60 == 0 then
    print(string.format("%d frames, %.2f seconds, %d fps", frames, elapsed, voze.timer.getFPS()))
  end
end

function voze.keypressed(key)
  print("key pressed: " .. key)
  if key == "escape" then
    voze.event.quit()
  end
end

function voze.touchpressed(id, x, y)
  print(string.format("touch at %.0f, %.0f", x, y))
end

function voze.quit()
  print("Ran " .. frames .. " frames")
end
