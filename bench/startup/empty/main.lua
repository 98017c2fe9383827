-- The empty game: the default configuration, nothing loaded, nothing drawn.
function voze.draw() end
