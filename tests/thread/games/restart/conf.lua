-- Threads need no window; without one no GL driver threads run beside the
-- workers (the sanitizer build checks only the engine's own).
function voze.conf(t)
  t.modules.window = false
  t.modules.graphics = false
  t.modules.audio = false
end
