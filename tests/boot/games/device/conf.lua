-- The window the game asks for (VOZE_ASK, "WxH"); under --device only its
-- aspect counts.
function voze.conf(t)
  local w, h = string.match(os.getenv("VOZE_ASK") or "", "^(%d+)x(%d+)$")
  t.window.width = tonumber(w) or 800
  t.window.height = tonumber(h) or 600
  t.window.fullscreen = os.getenv("VOZE_ASK_FULLSCREEN") == "1"
end
