return {
	about = "Decoding sound files (Ogg Vorbis, WAVE, tracker modules) into samples.",
	functions = {
		newDecoder = { "(file: string|File|FileData, buffersize?: integer) -> decoder: Decoder", "Opens a decoder for a sound file." },
		newSoundData = { "(file: string|File|FileData|Decoder) -> data: SoundData", "(samples: integer, rate?: integer, bits?: integer, channels?: integer) -> data: SoundData", "Decodes a whole file, or makes silent samples to fill." },
	},
	types = {
		Decoder = {
			about = "Decodes a sound file piece by piece.",
			methods = {
				getBitDepth = { "() -> bits: integer", "Bits per sample (8 or 16)." },
				getChannels = { "() -> channels: integer", "The number of channels." },
				getDuration = { "() -> seconds: number", "The length (-1 when not known)." },
				getSampleRate = { "() -> rate: integer", "Samples per second." },
			},
		},
		SoundData = {
			parent = "Data",
			about = "Decoded samples in memory.",
			methods = {
				getBitDepth = { "() -> bits: integer", "Bits per sample (8 or 16)." },
				getChannels = { "() -> channels: integer", "The number of channels." },
				getDuration = { "() -> seconds: number", "The length." },
				getSampleRate = { "() -> rate: integer", "Samples per second." },
				getSampleCount = { "() -> count: integer", "Samples per channel." },
				getSample = { "(i: integer) -> sample: number", "One sample from -1 to 1 (0-based, channels interleaved)." },
				setSample = { "(i: integer, sample: number)", "Sets one sample from -1 to 1." },
			},
		},
	},
}
