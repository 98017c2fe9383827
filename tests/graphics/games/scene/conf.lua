function voze.conf(t)
  t.window.width = 64
  t.window.height = 48
  t.window.title = "scene"
end
