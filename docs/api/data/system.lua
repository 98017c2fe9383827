return {
	about = "Facts about the device and a few of its services: clipboard, power, URL opening, vibration.",
	functions = {
		getClipboardText = { "() -> text: string", "The clipboard's text." },
		setClipboardText = { "(text: string)", "Puts text on the clipboard." },
		getOS = { "() -> os: string", "The operating system's name (\"iOS\", \"Linux\" ...)." },
		getPowerInfo = { "() -> state: PowerState, percent: integer?, seconds: integer?", "The battery state, its charge and the time left when known." },
		getProcessorCount = { "() -> count: integer", "The number of logical processors." },
		openURL = { "(url: string) -> opened: boolean", "Opens a URL with the system." },
		vibrate = { "(seconds?: number)", "Vibrates the device." },
	},
	enums = {
		PowerState = { "unknown", "battery", "nobattery", "charging", "charged" },
	},
}
