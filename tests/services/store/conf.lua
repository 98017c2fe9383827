function voze.conf(t)
  t.identity = "services-store"
  t.window = nil
  t.modules.thread = true
end
