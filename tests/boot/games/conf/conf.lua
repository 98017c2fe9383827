function voze.conf(t)
  _G.confSeen = t
  -- conf.lua is read with the save directory searched after the game.
  _G.confIdentity = voze.filesystem.getIdentity()
end
