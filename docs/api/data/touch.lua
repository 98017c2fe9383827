return {
	about = "The fingers on the screen.",
	functions = {
		getPosition = { "(id: lightuserdata) -> x: number, y: number", "Where a touch is, in pixels." },
		getPressure = { "(id: lightuserdata) -> pressure: number", "The pressure of a touch (1 when the screen does not measure it)." },
		getTouches = { "() -> ids: lightuserdata[]", "The identifiers of the current touches." },
	},
}
