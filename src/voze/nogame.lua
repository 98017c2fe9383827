-- What runs when no game was found. Until the runtime can draw, there is no
-- screen to show: the player gets the usage text and the process ends.
-- The function's result is the exit status (nil once a screen is shown).

return function()
	io.stderr:write("No game found.\n\n" .. voze.arg.usage())
	return 1
end
