-- A tiny example game: a spinning tile follows your touches (or the mouse),
-- keys are reported, escape quits. Try it headless with scripted input:
--   voze examples/hello --headless --frames 120 --input examples/hello/input.txt
local frames = 0
local elapsed = 0
local tile
local x, y = 0, 0
local angle = 0

function voze.load()
  print("Hello from Voze " .. voze._version .. " on " .. (voze.system and voze.system.getOS() or voze._os))
  if voze.graphics and voze.image then
    -- A 64x64 tile painted in code: a soft gradient with a checker border.
    local data = voze.image.newImageData(64, 64)
    data:mapPixel(function(px, py)
      local border = px < 4 or py < 4 or px > 59 or py > 59
      if border then
        local on = (math.floor(px / 4) + math.floor(py / 4)) % 2 == 0
        return on and 255 or 40, on and 255 or 40, on and 255 or 40, 255
      end
      return 60 + px * 3, 90 + py * 2, 220 - px * 2, 255
    end)
    tile = voze.graphics.newImage(data)
    voze.graphics.setBackgroundColor(24, 26, 38)
    x, y = voze.graphics.getWidth() / 2, voze.graphics.getHeight() / 2
  end
end

function voze.update(dt)
  frames = frames + 1
  elapsed = elapsed + dt
  angle = angle + dt * 1.5
  if frames % 60 == 0 then
    print(string.format("%d frames, %.2f seconds, %d fps", frames, elapsed, voze.timer.getFPS()))
  end
end

function voze.draw()
  if tile then
    voze.graphics.setColor(255, 255, 255)
    voze.graphics.draw(tile, x, y, angle, 2, 2, 32, 32)
    voze.graphics.setColor(255, 255, 255, 120)
    voze.graphics.draw(tile, x, y, -angle * 0.5, 3, 3, 32, 32)
  end
end

function voze.keypressed(key)
  print("key pressed: " .. key)
  if key == "escape" then
    voze.event.quit()
  end
end

function voze.touchpressed(id, tx, ty)
  print(string.format("touch at %.0f, %.0f", tx, ty))
  x, y = tx, ty
end

function voze.mousepressed(mx, my)
  x, y = mx, my
end

function voze.quit()
  print("Ran " .. frames .. " frames")
end
