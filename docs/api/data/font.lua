return {
	about = "Rasterising glyphs from TrueType, BMFont and image fonts (drawn by voze.graphics).",
	functions = {
		newRasterizer = { "(file: string|FileData, size?: number, hinting?: HintingMode) -> rasterizer: Rasterizer", "(size?: number, hinting?: HintingMode) -> rasterizer: Rasterizer", "A rasterizer for any supported font file, or for the built-in font." },
		newTrueTypeRasterizer = { "(file?: string|FileData, size?: number, hinting?: HintingMode) -> rasterizer: Rasterizer", "A TrueType or OpenType rasterizer (the built-in font when no file)." },
		newBMFontRasterizer = { "(file: string|FileData, images?: string|ImageData|(string|ImageData)[]) -> rasterizer: Rasterizer", "A rasterizer for a BMFont description and its page images." },
		newImageRasterizer = { "(image: ImageData, glyphs: string, extraspacing?: number) -> rasterizer: Rasterizer", "A rasterizer for an image font: the glyphs separated by columns of the first pixel's colour." },
		newGlyphData = { "(rasterizer: Rasterizer, glyph: integer|string) -> data: GlyphData", "The bitmap of one glyph." },
	},
	types = {
		Rasterizer = {
			about = "Makes glyph bitmaps from a font.",
			methods = {
				getAdvance = { "() -> advance: integer", "The widest advance." },
				getAscent = { "() -> ascent: integer", "The ascent." },
				getDescent = { "() -> descent: integer", "The descent (negative below the baseline)." },
				getHeight = { "() -> height: integer", "The font's height." },
				getLineHeight = { "() -> height: integer", "The line height." },
				getGlyphCount = { "() -> count: integer", "How many glyphs the font has." },
				getGlyphData = { "(glyph: integer|string) -> data: GlyphData", "The bitmap of one glyph." },
				hasGlyphs = { "(...: integer|string) -> has: boolean", "True when every given glyph (code point or text) is in the font." },
			},
		},
		GlyphData = {
			parent = "Data",
			about = "The bitmap and metrics of one glyph.",
			methods = {
				getAdvance = { "() -> advance: integer", "How far the pen moves after the glyph." },
				getBearing = { "() -> bx: integer, by: integer", "The offset of the bitmap from the pen." },
				getBoundingBox = { "() -> x: integer, y: integer, w: integer, h: integer", "The bitmap's box relative to the pen." },
				getDimensions = { "() -> w: integer, h: integer", "The bitmap's size." },
				getWidth = { "() -> w: integer", "The bitmap's width." },
				getHeight = { "() -> h: integer", "The bitmap's height." },
				getFormat = { "() -> format: string", "The pixel format (\"la8\" or \"rgba8\")." },
				getGlyph = { "() -> glyph: integer", "The code point." },
				getGlyphString = { "() -> glyph: string", "The glyph as UTF-8 text." },
			},
		},
	},
	enums = {
		HintingMode = { check = function(v) voze.font.newRasterizer(12, v) end, "normal", "light", "mono", "none" },
	},
}
