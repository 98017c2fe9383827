-- The typical frame of bench/frame.sh. VOZE_FRAME_JIT=conf switches the JIT off
-- here, before any module is loaded (the iOS condition).
if os.getenv("VOZE_FRAME_JIT") == "conf" then jit.off() end

function voze.conf(t)
  t.window.width = 800
  t.window.height = 600
  t.modules.audio = false
  t.modules.sound = false
  t.modules.video = false
  t.modules.joystick = false
end
