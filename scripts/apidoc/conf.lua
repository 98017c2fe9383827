-- The reference tool loads every module, as a game does by default; opening
-- the modules registers all their functions and types, so no window is needed.
function voze.conf(t)
	t.identity = "vozeapidoc"
	t.window = false
end
