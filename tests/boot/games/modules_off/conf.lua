function voze.conf(t)
  t.modules.timer = false
  t.modules.thread = false
  t.modules.window = false
  t.identity = "chosen_identity"
end
