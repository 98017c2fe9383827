-- The game loads only what it needs to run; the workers load the rest.
function voze.conf(t)
  for _, m in ipairs({ "window", "graphics", "audio", "sound", "image", "math", "physics",
                       "font", "video", "joystick", "keyboard", "mouse", "touch", "system" }) do
    t.modules[m] = false
  end
end
