function voze.conf(t)
  t.window.title = "Color mixer"
  -- A phone held upright; try it as on a device: scripts/run ui --device iphone-15
  t.window.width = 390
  t.window.height = 720
end
