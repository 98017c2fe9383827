function voze.conf(t)
  t.window.width = 320
  t.window.height = 240
end
