-- Reference entries of the profiler module a game requires: { signature..., description }.
return {
	about = "A game's own spans, marks and counters in a `--profile` trace: `local profiler = require(\"profiler\")` (docs/automation.md, \"Frame profiles\", says what the trace holds). Without `--profile` every function is an empty Lua function (`span` only calls `f`) that the compiler removes from the game's traces, and no argument is checked; names longer than 200 bytes are cut. A game's own `profiler.lua` is found before the runtime's module.",
	functions = {
		push = { "(name: string)", "Opens a span on the calling thread (worker threads too), until the matching pop. A span still open when its frame or the main loop's part ends is closed there and marked `unfinished`." },
		pop = { "()", "Closes the calling thread's innermost span; with nothing open it does nothing." },
		span = { "(name: string, f: function, ...: any) -> ...: any", "Calls `f(...)` inside a span and returns what it returns." },
		mark = { "(name: string)", "An instant event." },
		count = { "(name: string, value: number)", "A counter value (a finite number) on the counter track of that name." },
		isEnabled = { "() -> enabled: boolean", "Whether this run writes a profile." },
	},
}
