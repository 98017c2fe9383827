function voze.conf(t)
  t.window.width = 1136
  t.window.height = 640
end
