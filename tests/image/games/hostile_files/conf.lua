function voze.conf(t)
  t.window = false
end
