function voze.conf(t)
  t.window.width, t.window.height = 320, 200
end
