return {
	about = "The frame clock: time steps, frame rate and sleeping.",
	functions = {
		getAverageDelta = { "() -> seconds: number", "The average frame time of the last second." },
		getDelta = { "() -> dt: number", "The time between the last two steps." },
		getFPS = { "() -> fps: integer", "Frames in the last second." },
		getTime = { "() -> seconds: number", "A monotonic time in seconds, for measuring intervals." },
		sleep = { "(seconds: number)", "Sleeps the calling thread." },
		step = { "()", "Measures the time since the last step, which getDelta then returns (the main loop calls it once a frame)." },
	},
}
