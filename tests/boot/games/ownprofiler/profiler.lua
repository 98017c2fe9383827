-- The game's own module of the same name as the runtime's.
return { own = true }
