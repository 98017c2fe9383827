return {
	about = "Lua threads with their own state, and the channels they talk through.",
	functions = {
		getChannel = { "(name: string) -> channel: Channel", "The named channel, shared by every thread." },
		newChannel = { "() -> channel: Channel", "A new unnamed channel." },
		newThread = { "(code: string|File|Data) -> thread: Thread", "A thread (not started yet) running a Lua file, Lua code or the code in a Data." },
	},
	types = {
		Thread = {
			about = "A Lua state running on its own thread.",
			methods = {
				start = { "(...: any)", "Starts the thread with arguments (plain values or engine objects)." },
				wait = { "()", "Waits for the thread to end." },
				isRunning = { "() -> running: boolean", "True while running." },
				getError = { "() -> message: string?", "The error that stopped the thread." },
			},
		},
		Channel = {
			about = "A queue of values shared between threads.",
			methods = {
				push = { "(value: any) -> id: integer", "Adds a value at the end." },
				supply = { "(value: any, timeout?: number) -> received: boolean", "Adds a value and waits until it is taken (or the timeout runs out)." },
				pop = { "() -> value: any", "Takes the first value, nil when empty." },
				demand = { "(timeout?: number) -> value: any", "Takes the first value, waiting for one (or until the timeout)." },
				peek = { "() -> value: any", "The first value, left in place." },
				getCount = { "() -> count: integer", "The number of values waiting." },
				clear = { "()", "Drops every value." },
				performAtomic = { "(func: function, ...: any) -> ...: any", "Calls func(channel, ...) with the channel locked." },
			},
		},
	},
}
