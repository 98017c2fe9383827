return {
	about = "The mouse pointer, its buttons and cursors.",
	functions = {
		getCursor = { "() -> cursor: Cursor?", "The current cursor (nil for the default)." },
		setCursor = { "(cursor?: Cursor)", "Sets the cursor (the default when none)." },
		getSystemCursor = { "(type: CursorType) -> cursor: Cursor", "One of the system's cursors." },
		newCursor = { "(image: ImageData|string|FileData, hotx?: integer, hoty?: integer) -> cursor: Cursor", "A cursor from an image." },
		hasCursor = { "() -> has: boolean", "True when the device has a pointer cursor." },
		getPosition = { "() -> x: number, y: number", "The pointer's position in the window." },
		setPosition = { "(x: number, y: number)", "Moves the pointer." },
		getX = { "() -> x: number", "The pointer's x." },
		setX = { "(x: number)", "Moves the pointer horizontally." },
		getY = { "() -> y: number", "The pointer's y." },
		setY = { "(y: number)", "Moves the pointer vertically." },
		getRelativeMode = { "() -> enabled: boolean", "True in relative mode." },
		setRelativeMode = { "(enable: boolean) -> ok: boolean", "Hides the pointer and reports only movement; false when the system refuses." },
		isDown = { "(button: integer, ...: integer) -> down: boolean", "(buttons: integer[]) -> down: boolean", "True when any of the buttons (1 left, 2 right, 3 middle) is down." },
		isGrabbed = { "() -> grabbed: boolean", "True when the pointer is kept in the window." },
		setGrabbed = { "(grab: boolean)", "Keeps the pointer in the window." },
		isVisible = { "() -> visible: boolean", "True when the pointer is shown." },
		setVisible = { "(visible: boolean)", "Shows or hides the pointer." },
	},
	types = {
		Cursor = {
			about = "A pointer image.",
			methods = {
				getType = { "() -> type: string", "\"system\" or \"image\"." },
			},
		},
	},
	enums = {
		CursorType = { "arrow", "ibeam", "wait", "crosshair", "waitarrow", "sizenwse", "sizenesw", "sizewe", "sizens", "sizeall", "no", "hand" },
	},
}
