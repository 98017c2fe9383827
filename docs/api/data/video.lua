return {
	about = "Decoding Ogg Theora video streams (drawn by voze.graphics.newVideo).",
	functions = {
		newVideoStream = { "(file: string|File) -> stream: VideoStream", "Opens a video stream." },
	},
	types = {
		VideoStream = {
			about = "A decoding Theora stream, synchronised to a clock or a Source.",
			methods = {
				getFilename = { "() -> filename: string", "The file the stream reads." },
				isPlaying = { "() -> playing: boolean", "True while its clock runs and has not passed the end of the last frame." },
				play = { "()", "Starts or resumes decoding; after the end, from the first frame." },
				pause = { "()", "Pauses." },
				rewind = { "()", "Goes back to the start." },
				seek = { "(seconds: number)", "Moves the position." },
				tell = { "() -> seconds: number", "The position." },
				setSync = { "(source?: Source|VideoStream)", "Synchronises to an audio source or another stream, or to its own clock when none." },
			},
		},
	},
}
