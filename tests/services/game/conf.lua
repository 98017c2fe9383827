function voze.conf(t)
  t.identity = "services-fixture"
  t.window = nil
end
