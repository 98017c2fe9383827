return {
	about = "The event queue: input and system events on their way to the game's callbacks.",
	functions = {
		clear = { "()", "Drops every queued event." },
		poll = { "() -> iterator: function", "An iterator over the queued events: each step returns the event's name and arguments." },
		pump = { "()", "Moves pending system events into the queue." },
		push = { "(name: string, ...: any) -> ok: boolean", "Queues an event (up to six arguments of plain values or engine objects)." },
		quit = { "(status?: integer|\"restart\") -> ok: boolean", "Queues a quit; \"restart\" starts the game again in a fresh state." },
		wait = { "() -> name: string?, ...: any", "Waits for the next event and returns its name and arguments (nothing when the wait failed)." },
	},
}
