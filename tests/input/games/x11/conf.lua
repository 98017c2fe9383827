function voze.conf(t)
  t.window.title = "voze-x11-input"
  t.window.width = 320
  t.window.height = 240
  t.window.centered = false
  t.window.x = 0
  t.window.y = 0
end
