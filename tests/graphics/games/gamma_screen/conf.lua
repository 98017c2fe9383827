function voze.conf(t)
  t.gammacorrect = true
end
