-- A chunk that does not parse: the build must stop on it.
local x = = 1
