function voze.conf(t)
  t.window = false
  error("bad configuration")
end
