return {
	about = "Decoded images (PNG, JPEG, TGA, BMP, GIF) and compressed textures (DDS, PVR, KTX, PKM, ASTC).",
	functions = {
		isCompressed = { "(file: string|FileData) -> compressed: boolean", "True when the file is a compressed texture format." },
		newCompressedData = { "(file: string|FileData) -> data: CompressedImageData", "Reads a compressed texture file." },
		newImageData = { "(width: integer, height: integer, data?: string) -> data: ImageData", "(file: string|FileData) -> data: ImageData", "Transparent pixels of a size (or raw RGBA bytes), or a decoded image file." },
	},
	types = {
		ImageData = {
			parent = "Data",
			about = "8-bit RGBA pixels, top row first, that may be read and written from any thread.",
			methods = {
				encode = { "(format: ImageFormat, filename?: string) -> data: FileData", "Encodes as PNG or TGA (and writes the file when named)." },
				getDimensions = { "() -> w: integer, h: integer", "The size in pixels." },
				getWidth = { "() -> w: integer", "The width." },
				getHeight = { "() -> h: integer", "The height." },
				getPixel = { "(x: integer, y: integer) -> r: number, g: number, b: number, a: number", "A pixel's colour (0 to 255)." },
				setPixel = { "(x: integer, y: integer, r: number, g: number, b: number, a?: number)", "Sets a pixel's colour (0 to 255)." },
				mapPixel = { "(fn: function, x?: integer, y?: integer, w?: integer, h?: integer)", "Replaces each pixel of a region with fn(x, y, r, g, b, a)." },
				paste = { "(source: ImageData, dx: integer, dy: integer, sx?: integer, sy?: integer, sw?: integer, sh?: integer)", "Copies a region of another ImageData." },
			},
		},
		CompressedImageData = {
			parent = "Data",
			about = "A compressed texture with its mipmap levels, uploaded as it is.",
			methods = {
				getDimensions = { "(level?: integer) -> w: integer, h: integer", "The size of a mipmap level." },
				getWidth = { "(level?: integer) -> w: integer", "The width of a mipmap level." },
				getHeight = { "(level?: integer) -> h: integer", "The height of a mipmap level." },
				getFormat = { "() -> format: string", "The compressed format's name (\"DXT1\", \"ETC1\", \"ASTC4x4\" ...)." },
				getMipmapCount = { "() -> count: integer", "The number of mipmap levels." },
			},
		},
	},
	enums = {
		ImageFormat = { check = function(v) voze.image.newImageData(1, 1):encode(v) end, "tga", "png" },
	},
}
