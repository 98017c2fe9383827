function voze.conf(t)
  t.identity = "voze_services_example"
  t.window.title = "Services"
  t.window.width = 480
  t.window.height = 640
end
