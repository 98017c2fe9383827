function voze.conf(t)
  t.identity = "services-mobile"
  t.window = nil
end
