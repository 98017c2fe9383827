function voze.conf(t)
  t.window.width = 400
  t.window.height = 200
end
