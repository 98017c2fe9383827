function voze.conf(t)
  t.identity = "killsave"
  t.window = nil
end
