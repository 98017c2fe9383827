-- The boot script: finds the game, reads its configuration, loads the engine
-- modules, and runs the main loop that turns queued events into the game's
-- callbacks. Its value is the function the program entry calls once per run.

local voze = require("voze")
local automation = require("voze.automation")

-- Path helpers -------------------------------------------------------------

voze.path = {}

function voze.path.normalslashes(p)
	return (string.gsub(p, "\\", "/"))
end

function voze.path.endslash(p)
	if string.sub(p, -1) ~= "/" then
		return p .. "/"
	end
	return p
end

function voze.path.abs(p)
	local tmp = voze.path.normalslashes(p)
	return string.find(tmp, "^/") ~= nil or string.find(tmp, "^%a:") ~= nil
end

function voze.path.getfull(p)
	if voze.path.abs(p) then
		return voze.path.normalslashes(p)
	end
	local cwd = voze.filesystem.getWorkingDirectory()
	cwd = voze.path.endslash(voze.path.normalslashes(cwd))
	local full = cwd .. voze.path.normalslashes(p)
	return (string.gsub(full, "/%.$", ""))
end

-- The last component; trailing slashes do not count, so "games/mine/" gives
-- "mine" like "games/mine".
function voze.path.leaf(p)
	p = string.gsub(p, "(.)/+$", "%1")
	return string.match(p, "([^/]*)$")
end

-- Argument helpers -----------------------------------------------------------

voze.arg = {}

-- a: number of values the option takes. The last group are the automation
-- options (see docs/automation.md).
voze.arg.options = {
	console = { a = 0 },
	fused = { a = 0 },
	game = { a = 1 },
	version = { a = 0 },
	help = { a = 0 },
	headless = { a = 0 },
	frames = { a = 1 },
	["fixed-dt"] = { a = 1 },
	input = { a = 1 },
	messagebox = { a = 1 },
	screenshot = { a = 1 },
	["screenshot-at"] = { a = 1, many = true },
	["pixel-scale"] = { a = 1 },
	record = { a = 1 },
	["deep-link"] = { a = 1 },
	device = { a = 1 },
	watch = { a = 0 },
	profile = { a = 1 },
}

voze.arg.optionIndices = {}

function voze.arg.getLow(a)
	local m = math.huge
	for k in pairs(a) do
		if type(k) == "number" and k < m then
			m = k
		end
	end
	return a[m], m
end

-- Marks the option and collects its values from index i on; returns the index
-- of the last entry it used (the option itself, i - 1, when it takes none, so
-- a flag never swallows the entry after it).
function voze.arg.parse_option(m, i)
	m.set = true
	if m.a == 0 then
		return i - 1
	end
	if m.a > 0 then
		-- An option given again replaces its values, unless it collects them.
		if not (m.many and m.arg) then
			m.arg = {}
		end
		for j = i, i + m.a - 1 do
			if arg[j] == nil then
				m.missing = true
			else
				table.insert(m.arg, arg[j])
				voze.arg.optionIndices[j] = true
			end
			i = j
		end
	end
	return i
end

function voze.arg.parse_options()
	local game
	local argc = #arg
	local i = 1
	while i <= argc do
		local m = string.match(arg[i], "^%-%-(.+)")
		if m and voze.arg.options[m] then
			voze.arg.optionIndices[i] = true
			i = voze.arg.parse_option(voze.arg.options[m], i + 1)
		elseif not m and not game then
			-- Options the runtime does not know belong to the game; they are
			-- never taken for the game's path.
			game = i
		end
		i = i + 1
	end

	if not voze.arg.options.game.set then
		voze.arg.parse_option(voze.arg.options.game, game or 0)
		voze.arg.options.game.missing = nil
	end
end

function voze.arg.usage()
	local lines = {
		"Usage: voze [OPTIONS] GAME [ARGUMENTS...]",
		"",
		"GAME is a folder with main.lua or a .voze archive. Arguments the runtime",
		"does not know are left in the global 'arg' for the game.",
		"",
		"Options:",
		"  --game PATH          the game to run (instead of the first argument)",
		"  --fused              run the game as if it were fused with the runtime",
		"  --console            open a console (no effect on this platform)",
		"  --version            print the version and exit",
		"  --help               print this help and exit",
		"",
		"Automation (docs/automation.md):",
		"  --headless           no window or sound device; message boxes are answered",
		"                       automatically and the error screen returns at once",
		"                       (with --watch it waits for the next change)",
		"  --frames N           quit after N frames of the main loop",
		"  --fixed-dt SECONDS   every timer step advances by exactly SECONDS",
		"  --input FILE         scripted input, one 'FRAME EVENT ARGS...' a line",
		"  --messagebox LIST    answer message boxes from LIST, comma-separated",
		"                       1-based button numbers, and print every box",
		"  --screenshot FILE    write the last presented frame to FILE as PNG when",
		"                       the run ends",
		"  --screenshot-at FRAME:FILE  write frame FRAME (1 is the first) to FILE as",
		"                       PNG; repeatable",
		"  --pixel-scale S      make the drawable S times the window size, like a",
		"                       high-density screen",
		"  --record FILE        write every input event the game gets to FILE, in",
		"                       the --input format (replay: --input FILE --fixed-dt)",
		"  --deep-link URL      the universal link that opened the game, handed to",
		"                       it once it calls zdeeplink_initialize (docs/services.md)",
		"  --profile FILE       write a trace of every frame to FILE (Chrome trace",
		"                       events: Perfetto, chrome://tracing) and print a",
		"                       summary of the frame times at the end",
		"  --watch              restart the game when a file in its folder changes",
		"                       (new files and folders too; not the save folder)",
		"  --device NAME        run as on that iPhone or iPad: its screen in points",
		"                       (turned as the game's window asks), pixel scale,",
		"                       processor count and services model (docs/devices.md);",
		"                       --device list prints the devices",
		"",
		"Exit status:",
		"  0                    the game quit (no number given), --help, --version",
		"  N                    the number the game gave to voze.event.quit(N)",
		"  1                    an error in the game (printed with its traceback),",
		"                       a bad option or input script",
		"  2                    the game cannot be found or opened",
		"  128+S                ended by signal S (a second SIGINT or SIGTERM)",
		"",
		"Scripted input events:",
	}
	for _, usage in ipairs(automation.getInputEventKinds()) do
		table.insert(lines, "  " .. usage)
	end
	return table.concat(lines, "\n") .. "\n"
end

-- The table printed by --device list.
function voze.arg.devices()
	local lines = {
		string.format("%-18s %-28s %-10s %-6s %-10s %-11s %s",
			"NAME", "DEVICE", "POINTS", "SCALE", "PIXELS", "MODEL", "PROCESSORS"),
	}
	for _, d in ipairs(automation.getDevices()) do
		table.insert(lines, string.format("%-18s %-28s %-10s %-6s %-10s %-11s %d",
			d.name, d.title, d.width .. "x" .. d.height, d.scale .. "x",
			d.width * d.scale .. "x" .. d.height * d.scale, d.model, d.processors))
	end
	table.insert(lines, "Sizes are portrait; a game whose window is wider than tall gets them turned.")
	return table.concat(lines, "\n") .. "\n"
end

-- Set by voze.boot when the process should end without running a game
-- (--help, --version, bad options, no game).
local exitStatus = nil

local function optionValue(name)
	local o = voze.arg.options[name]
	if not o.set then
		return nil
	end
	if o.missing or o.arg[1] == nil then
		error("Option --" .. name .. " needs a value", 0)
	end
	return o.arg[1]
end

local function configureAutomation()
	local o = voze.arg.options
	local settings = { headless = o.headless.set == true }
	local frames = optionValue("frames")
	if frames then
		settings.frames = tonumber(frames)
		if not settings.frames or settings.frames < 1 or settings.frames ~= math.floor(settings.frames) then
			error("Option --frames needs a positive whole number, got '" .. frames .. "'", 0)
		end
		if settings.frames > 2147483647 then
			error("Option --frames needs a number up to 2147483647, got '" .. frames .. "'", 0)
		end
	end
	local dt = optionValue("fixed-dt")
	if dt then
		settings.fixeddt = tonumber(dt)
		if not settings.fixeddt or not (settings.fixeddt > 0) or settings.fixeddt == math.huge then
			error("Option --fixed-dt needs a positive number of seconds, got '" .. dt .. "'", 0)
		end
	end
	settings.input = optionValue("input")
	settings.messagebox = optionValue("messagebox")
	settings.screenshot = optionValue("screenshot")
	settings.profile = optionValue("profile")
	if optionValue("screenshot-at") then
		settings.screenshots = o["screenshot-at"].arg
	end
	settings.record = optionValue("record")
	settings.device = optionValue("device")
	local scale = optionValue("pixel-scale")
	if scale then
		settings.pixelscale = tonumber(scale)
		if not settings.pixelscale or not (settings.pixelscale > 0) or settings.pixelscale == math.huge then
			error("Option --pixel-scale needs a positive number, got '" .. scale .. "'", 0)
		end
	end
	local ok, err = pcall(automation.configure, settings)
	if not ok then
		-- The message is about the command line, not about this script.
		error((string.gsub(tostring(err), '^%[string "boot.lua"%]:%d+: ', "")), 0)
	end
end

-- The link that opened the game, for the services' desktop stand-in.
local function configureLaunchLink()
	local link = optionValue("deep-link")
	if link then
		local ffi = require("ffi")
		ffi.cdef("void voze_services_set_launch_link(const char *url);")
		ffi.C.voze_services_set_launch_link(link)
	end
end

-- The desktop stand-in of the application object takes links for the game
-- (voze-services open-link) from the start, once the save identity names
-- its state folder; a platform without it has nothing to start.
local function startServicesApplication()
	local ok, ffi = pcall(require, "ffi")
	if ok then
		pcall(function()
			ffi.cdef("void voze_services_start_application(void);")
			ffi.C.voze_services_start_application()
		end)
	end
end

local function uridecode(s)
	return (string.gsub(s, "%%(%x%x)", function(hex)
		return string.char(tonumber(hex, 16))
	end))
end

local no_game_code = false

function voze.boot()
	-- Output reaches a pipe or a log file line by line, as on a terminal, so
	-- whoever watches a running game (an editor, a CI log) sees it as it comes.
	io.stdout:setvbuf("line")

	voze.arg.parse_options()
	local o = voze.arg.options

	if o.help.set then
		io.stdout:write(voze.arg.usage())
		exitStatus = 0
		return
	end
	if o.device.set and o.device.arg and o.device.arg[1] == "list" then
		io.stdout:write(voze.arg.devices())
		exitStatus = 0
		return
	end
	if o.version.set then
		print(string.format("Voze %s (%s)", voze._version, voze._version_codename))
		exitStatus = 0
		return
	end

	-- Before any module starts, so headless runs never open a device.
	local ok, err = pcall(configureAutomation)
	if ok then
		ok, err = pcall(configureLaunchLink)
	end
	if not ok then
		io.stderr:write(tostring(err) .. "\n\n" .. voze.arg.usage())
		exitStatus = 1
		return
	end

	require("voze.filesystem")

	local arg0 = voze.arg.getLow(arg)
	voze.filesystem.init(arg0)

	local exepath = voze.filesystem.getExecutablePath()
	if #exepath == 0 then
		-- The filesystem couldn't give us the executable path; use arg0 instead.
		exepath = arg0
	end

	-- Is this one of those fancy "fused" games?
	local can_has_game = pcall(voze.filesystem.setSource, exepath)
	local is_fused_game = can_has_game or o.fused.set

	voze.filesystem.setFused(is_fused_game)

	local identity = ""
	local gamepath = o.game.arg and o.game.arg[1]
	if not can_has_game and o.game.set and gamepath then
		local nouri = gamepath
		if string.sub(nouri, 1, 7) == "file://" then
			nouri = uridecode(string.sub(nouri, 8))
		end
		local full_source = voze.path.getfull(nouri)
		can_has_game = pcall(voze.filesystem.setSource, full_source)
		if not can_has_game then
			-- A mistyped path must fail the command that gave it, not show
			-- the no-game screen (which would run for ever headless).
			local why
			local f, missing = io.open(full_source, "rb")
			if f then
				f:close()
				why = "it is neither a folder nor a .voze (zip) archive"
			else
				why = string.gsub(tostring(missing), "^.-: ", "")
			end
			io.stderr:write("Could not open the game '" .. gamepath .. "': " .. why .. ".\n")
			exitStatus = 2
			return
		end

		-- Use the name of the source .voze as the identity for now.
		identity = voze.path.leaf(full_source)
	else
		-- Use the name of the exe as the identity for now.
		identity = voze.path.leaf(exepath)
	end

	-- Try to use the archive containing main.lua as the identity name. It
	-- might not be available, in which case the fallbacks above are used.
	local realdir = voze.filesystem.getRealDirectory("main.lua")
	if realdir then
		identity = voze.path.leaf(realdir)
	end

	identity = string.gsub(identity, "^([%.]+)", "") -- strip leading "."'s
	identity = string.gsub(identity, "%.([^%.]+)$", "") -- strip extension
	identity = string.gsub(identity, "%.", "_") -- replace remaining "."'s with "_"
	identity = #identity > 0 and identity or "vozegame"

	-- When conf.lua is read, the save directory is searched after the game.
	pcall(voze.filesystem.setIdentity, identity, true)

	if can_has_game and o.watch.set then
		local watched, why = pcall(automation.watch, voze.filesystem.getSource())
		if not watched then
			io.stderr:write(tostring(why), "\n")
			exitStatus = 1
			return
		end
	end

	if can_has_game and not (voze.filesystem.isFile("main.lua") or voze.filesystem.isFile("conf.lua")) then
		no_game_code = true
	end

	if not can_has_game then
		local nogame = require("voze.nogame")
		exitStatus = nogame()
	end
end

-- Configuration and modules ----------------------------------------------------

local function warnMissingModule(name)
	io.stderr:write("Warning: the module voze." .. name .. " is not part of this runtime; skipped.\n")
end

function voze.init()
	-- Create default configuration settings.
	local c = {
		title = "Untitled",
		version = voze._version,
		window = {
			width = 800,
			height = 600,
			x = nil,
			y = nil,
			minwidth = 1,
			minheight = 1,
			fullscreen = false,
			fullscreentype = "desktop",
			display = 1,
			vsync = true,
			msaa = 0,
			borderless = false,
			resizable = false,
			centered = true,
			highdpi = false,
		},
		modules = {
			event = true,
			keyboard = true,
			mouse = true,
			timer = true,
			joystick = true,
			touch = true,
			image = true,
			graphics = true,
			audio = true,
			math = true,
			physics = true,
			sound = true,
			system = true,
			font = true,
			thread = true,
			window = true,
			video = true,
		},
		console = false, -- Only relevant for windows.
		identity = false,
		appendidentity = false,
		externalstorage = false, -- Only relevant for Android.
		accelerometerjoystick = true, -- Only relevant for Android / iOS.
		gammacorrect = false,
	}

	-- Console hack, part 1.
	local openedconsole = false
	if voze.arg.options.console.set and voze._openConsole then
		voze._openConsole()
		openedconsole = true
	end

	-- If config file exists, load it and allow it to update config table.
	local confok, conferr
	if (not voze.conf) and voze.filesystem and voze.filesystem.isFile("conf.lua") then
		confok, conferr = pcall(require, "conf")
	end

	-- Yes, conf.lua might not exist, but there are other ways of making
	-- voze.conf appear, so we should check for it anyway.
	if voze.conf then
		confok, conferr = pcall(voze.conf, c)
		-- If voze.conf errors, we'll trigger the error after modules are
		-- loaded so the error message can be displayed in the window.
	end

	-- Console hack, part 2.
	if c.console and voze._openConsole and not openedconsole then
		voze._openConsole()
	end

	-- Hidden voze.conf settings.
	if voze._setAccelerometerAsJoystick then
		voze._setAccelerometerAsJoystick(c.accelerometerjoystick)
	end

	if voze._setGammaCorrect then
		voze._setGammaCorrect(c.gammacorrect)
	end

	-- Gets desired modules.
	for _, v in ipairs({
		"thread",
		"timer",
		"event",
		"keyboard",
		"joystick",
		"mouse",
		"touch",
		"sound",
		"system",
		"audio",
		"image",
		"video",
		"font",
		"window",
		"graphics",
		"math",
		"physics",
	}) do
		if c.modules[v] then
			if package.preload["voze." .. v] or package.loaded["voze." .. v] then
				require("voze." .. v)
			else
				warnMissingModule(v)
			end
		end
	end

	if voze.event then
		voze.createhandlers()
	end

	-- Check the version.
	c.version = tostring(c.version)
	if not voze.isVersionCompatible(c.version) then
		local msg = ("This game indicates it was made for version '%s' of ZODE.\n"
			.. "It may not be compatible with the running version (%s)."):format(c.version, voze._version)

		print(msg)

		if voze.window then
			voze.window.showMessageBox("Compatibility Warning", msg, "warning")
		end
	end

	if not confok and conferr then
		error(conferr)
	end

	-- Setup window here.
	if c.window and c.modules.window and voze.window then
		assert(voze.window.setMode(c.window.width, c.window.height, {
			fullscreen = c.window.fullscreen,
			fullscreentype = c.window.fullscreentype,
			vsync = c.window.vsync,
			msaa = c.window.msaa,
			resizable = c.window.resizable,
			minwidth = c.window.minwidth,
			minheight = c.window.minheight,
			borderless = c.window.borderless,
			centered = c.window.centered,
			display = c.window.display,
			highdpi = c.window.highdpi,
			x = c.window.x,
			y = c.window.y,
		}), "Could not set window mode")
		voze.window.setTitle(c.window.title or c.title)
		if c.window.icon then
			assert(voze.image, "If an icon is set in voze.conf, voze.image must be loaded!")
			voze.window.setIcon(voze.image.newImageData(c.window.icon))
		end
	end

	-- The first timer step is made after the window is created, so its
	-- creation is not counted in the first frame.
	if voze.timer then
		voze.timer.step()
	end

	if voze.filesystem then
		voze.filesystem._setAndroidSaveExternal(c.externalstorage)
		voze.filesystem.setIdentity(c.identity or voze.filesystem.getIdentity(), c.appendidentity)
		startServicesApplication()
		if automation.isWatching() then
			automation.excludeFromWatch(voze.filesystem.getSaveDirectory())
		end
		if voze.filesystem.isFile("main.lua") then
			require("main")
		end
	end

	if no_game_code then
		error("No code to run\nYour game might be packaged incorrectly\nMake sure main.lua is at the top level of the zip")
	end
end

-- Event handlers -----------------------------------------------------------

function voze.createhandlers()
	voze.handlers = setmetatable({
		keypressed = function(b, s, r)
			if voze.keypressed then return voze.keypressed(b, s, r) end
		end,
		keyreleased = function(b, s)
			if voze.keyreleased then return voze.keyreleased(b, s) end
		end,
		textinput = function(t)
			if voze.textinput then return voze.textinput(t) end
		end,
		textedited = function(t, s, l)
			if voze.textedited then return voze.textedited(t, s, l) end
		end,
		mousemoved = function(x, y, dx, dy, t)
			if voze.mousemoved then return voze.mousemoved(x, y, dx, dy, t) end
		end,
		mousepressed = function(x, y, b, t)
			if voze.mousepressed then return voze.mousepressed(x, y, b, t) end
		end,
		mousereleased = function(x, y, b, t)
			if voze.mousereleased then return voze.mousereleased(x, y, b, t) end
		end,
		wheelmoved = function(x, y)
			if voze.wheelmoved then return voze.wheelmoved(x, y) end
		end,
		touchpressed = function(id, x, y, dx, dy, p)
			if voze.touchpressed then return voze.touchpressed(id, x, y, dx, dy, p) end
		end,
		touchreleased = function(id, x, y, dx, dy, p)
			if voze.touchreleased then return voze.touchreleased(id, x, y, dx, dy, p) end
		end,
		touchmoved = function(id, x, y, dx, dy, p)
			if voze.touchmoved then return voze.touchmoved(id, x, y, dx, dy, p) end
		end,
		joystickpressed = function(j, b)
			if voze.joystickpressed then return voze.joystickpressed(j, b) end
		end,
		joystickreleased = function(j, b)
			if voze.joystickreleased then return voze.joystickreleased(j, b) end
		end,
		joystickaxis = function(j, a, v)
			if voze.joystickaxis then return voze.joystickaxis(j, a, v) end
		end,
		joystickhat = function(j, h, v)
			if voze.joystickhat then return voze.joystickhat(j, h, v) end
		end,
		gamepadpressed = function(j, b)
			if voze.gamepadpressed then return voze.gamepadpressed(j, b) end
		end,
		gamepadreleased = function(j, b)
			if voze.gamepadreleased then return voze.gamepadreleased(j, b) end
		end,
		gamepadaxis = function(j, a, v)
			if voze.gamepadaxis then return voze.gamepadaxis(j, a, v) end
		end,
		joystickadded = function(j)
			if voze.joystickadded then return voze.joystickadded(j) end
		end,
		joystickremoved = function(j)
			if voze.joystickremoved then return voze.joystickremoved(j) end
		end,
		focus = function(f)
			if voze.focus then return voze.focus(f) end
		end,
		mousefocus = function(f)
			if voze.mousefocus then return voze.mousefocus(f) end
		end,
		visible = function(v)
			if voze.visible then return voze.visible(v) end
		end,
		quit = function()
			return
		end,
		threaderror = function(t, err)
			if voze.threaderror then return voze.threaderror(t, err) end
		end,
		resize = function(w, h)
			if voze.resize then return voze.resize(w, h) end
		end,
		filedropped = function(f)
			if voze.filedropped then return voze.filedropped(f) end
		end,
		directorydropped = function(dir)
			if voze.directorydropped then return voze.directorydropped(dir) end
		end,
		lowmemory = function()
			if voze.lowmemory then voze.lowmemory() end
			collectgarbage()
			collectgarbage()
		end,
	}, {
		__index = function(self, name)
			error("Unknown event: " .. name)
		end,
	})
end

-- The main loop ------------------------------------------------------------

-- Pumps and dispatches the queued events; on a quit the game does not
-- cancel, returns true and the run's value.
local function handleEvents()
	voze.event.pump()
	for name, a, b, c, d, e, f in voze.event.poll() do
		if name == "quit" then
			-- A reload the developer asked for by saving a file is not the
			-- game's to refuse.
			if automation.restartRequested() then
				return true, "restart"
			end
			if not voze.quit or not voze.quit() then
				return true, a
			end
		end
		voze.handlers[name](a, b, c, d, e, f)
	end
	return false
end

-- The main loop of a --profile run: the same steps, each a span of the frame,
-- with the frame's counters.
local function profiledLoop()
	local enter, leave = automation.profileEnter, automation.profileLeave
	local frameBegin, frameEnd = automation.profileFrameBegin, automation.profileFrameEnd
	local stepped, drawn = automation.profileStep, automation.profileGraphics

	-- Finished collector cycles: a sentinel each cycle frees, and renews.
	local cycles = 0
	local function sentinel()
		getmetatable(newproxy(true)).__gc = function()
			cycles = cycles + 1
			sentinel()
		end
	end
	sentinel()

	local dt = 0
	local frame = 0
	while true do
		frame = frame + 1
		frameBegin(frame)
		if voze.event then
			local span = enter("events")
			local quit, value = handleEvents()
			if quit then
				return value
			end
			leave(span)
		end

		if voze.timer then
			voze.timer.step()
			dt = voze.timer.getDelta()
			stepped(dt)
		end

		if voze.update then
			local span = enter("voze.update")
			voze.update(dt)
			leave(span)
		end

		if voze.graphics and voze.graphics.isActive() then
			local span = enter("voze.draw")
			voze.graphics.clear(voze.graphics.getBackgroundColor())
			voze.graphics.origin()
			if voze.draw then voze.draw() end
			leave(span)
			-- Before present, which starts the next frame's statistics.
			local stats = voze.graphics.getStats()
			drawn(stats.drawcalls, stats.canvasswitches, stats.texturememory)
			local span = enter("present")
			voze.graphics.present()
			leave(span)
		end

		if voze.timer then
			local span = enter("wait")
			voze.timer.sleep(0.001)
			leave(span)
		end
		frameEnd(collectgarbage("count"), cycles)
		cycles = 0
	end
end

function voze.run()
	if voze.math then
		voze.math.setRandomSeed(os.time())
	end

	if voze.load then voze.load(arg) end

	-- We don't want the first frame's dt to include time taken by voze.load.
	if voze.timer then voze.timer.step() end

	-- A profiled run has a loop of its own, so an ordinary run pays nothing.
	if automation.isProfiling() then
		return profiledLoop()
	end

	local dt = 0

	-- Main loop time.
	while true do
		-- Process events.
		if voze.event then
			local quit, value = handleEvents()
			if quit then
				return value
			end
		end

		-- Update dt, as we'll be passing it to update
		if voze.timer then
			voze.timer.step()
			dt = voze.timer.getDelta()
		end

		-- Call update and draw
		if voze.update then voze.update(dt) end -- will pass 0 if voze.timer is disabled

		if voze.graphics and voze.graphics.isActive() then
			voze.graphics.clear(voze.graphics.getBackgroundColor())
			voze.graphics.origin()
			if voze.draw then voze.draw() end
			voze.graphics.present()
		end

		if voze.timer then voze.timer.sleep(0.001) end
	end
end

-- Errors -------------------------------------------------------------------

local debug, print, pcall, tostring, type = debug, print, pcall, tostring, type

-- An error value as text, whatever it is: an object whose __tostring fails
-- still yields a line saying so.
local function errortext(msg)
	local ok, text = pcall(tostring, msg)
	if ok and type(text) == "string" then
		return text
	end
	local ok2, why = pcall(tostring, text)
	return "(error object is a " .. type(msg) .. " value whose __tostring failed: "
		.. (ok2 and type(why) == "string" and why or "?") .. ")"
end

-- The message handlers of this script's protected calls; a traceback starts
-- below the one running, so it shows the game's frames and not the handling.
local handlers = {}

-- The traceback of the error being handled, from the frame that raised it:
-- the handler's own frames, the C function that raised (error, assert, a
-- method that is nil) and this script's frames are left out.
local function gametraceback(msg)
	local level, found = 2, false
	while true do
		local info = debug.getinfo(level, "f")
		if info == nil then
			break
		end
		level = level + 1
		if handlers[info.func] then
			found = true
			break
		end
	end
	if not found then
		level = 2
	end
	while true do
		local info = debug.getinfo(level, "S")
		if info == nil or info.what ~= "C" then
			break
		end
		level = level + 1
	end
	local frames = {}
	for line in string.gmatch(debug.traceback("", level), "\n(\t[^\n]+)") do
		if not string.find(line, "boot.lua", 1, true) and not string.find(line, "in function 'xpcall'", 1, true) then
			table.insert(frames, line)
		end
	end
	-- An error in loading a file (a syntax error) has no frame of the game.
	if #frames == 0 then
		return msg or ""
	end
	table.insert(frames, 1, "stack traceback:")
	if msg then
		table.insert(frames, 1, msg)
	end
	return table.concat(frames, "\n")
end

-- Errors go to standard error, with the traceback.
local function error_printer(msg)
	io.stderr:write(gametraceback("Error: " .. errortext(msg)), "\n")
	io.stderr:flush()
end

-- The handler of the boot phase (error_printer also serves inside others).
local function bootErrhand(msg)
	error_printer(msg)
end
handlers[bootErrhand] = true

function voze.errhand(msg)
	msg = errortext(msg)

	error_printer(msg)

	if not voze.window or not voze.graphics or not voze.event then
		return
	end

	local created = voze.graphics.isCreated == nil or voze.graphics.isCreated()
	if not created or not voze.window.isOpen() then
		local success, status = pcall(voze.window.setMode, 800, 600)
		if not success or not status then
			return
		end
	end

	-- Reset state.
	if voze.mouse then
		voze.mouse.setVisible(true)
		voze.mouse.setGrabbed(false)
		voze.mouse.setRelativeMode(false)
		if voze.mouse.hasCursor() then
			voze.mouse.setCursor()
		end
	end
	if voze.joystick then
		-- Stop all joystick vibrations.
		for _, v in ipairs(voze.joystick.getJoysticks()) do
			v:setVibration()
		end
	end
	if voze.audio then voze.audio.stop() end
	voze.graphics.reset()
	-- Text needs the font module; without it the screen is only blue.
	if voze.graphics.setNewFont then
		pcall(voze.graphics.setNewFont, math.floor(voze.window.toPixels(14)))
	end

	voze.graphics.setBackgroundColor(89, 157, 220)
	voze.graphics.setColor(255, 255, 255, 255)

	local trace = gametraceback()

	voze.graphics.clear(voze.graphics.getBackgroundColor())
	voze.graphics.origin()

	local err = {}

	table.insert(err, "Error\n")
	table.insert(err, msg .. "\n\n")

	for l in string.gmatch(trace .. "\n", "(.-)\n") do
		l = string.gsub(l, "stack traceback:", "Traceback\n")
		table.insert(err, l)
	end

	local p = table.concat(err, "\n")

	p = string.gsub(p, "\t", "")
	p = string.gsub(p, "%[string \"(.-)\"%]", "%1")

	local function draw()
		local pos = voze.window.toPixels(70)
		voze.graphics.clear(voze.graphics.getBackgroundColor())
		if voze.graphics.printf then
			pcall(voze.graphics.printf, p, pos, pos, voze.graphics.getWidth() - pos)
		end
		voze.graphics.present()
	end

	-- Nobody is there to dismiss the screen of a headless run, unless it
	-- waits for the next save of a watched game.
	local returnAtOnce = automation.isHeadless() and not automation.isWatching()

	while true do
		voze.event.pump()

		for e, a, b, c in voze.event.poll() do
			if e == "quit" then
				return
			elseif e == "keypressed" and a == "escape" then
				return
			elseif e == "touchpressed" then
				local name = voze.window.getTitle()
				if #name == 0 or name == "Untitled" then name = "Game" end
				local buttons = { "OK", "Cancel" }
				local pressed = voze.window.showMessageBox("Quit " .. name .. "?", "", buttons)
				if pressed == 1 then
					return
				end
			end
		end

		draw()

		if returnAtOnce then
			return
		end

		if voze.timer then
			voze.timer.sleep(0.1)
		end
	end
end

-- The run ------------------------------------------------------------------

-- One run: returns its value and, second, how it ended: nil when the game
-- quit, "exit" when the process should end without running a game, "boot"
-- when booting failed, "error" after the error screen.
local function run()
	local result = xpcall(voze.boot, bootErrhand)
	if not result then return 1, "boot" end
	if exitStatus ~= nil then return exitStatus, "exit" end

	-- The game's error screen may be missing, not a function, fail, or get
	-- an error object that cannot be printed: the error's text reaches
	-- standard error in every case.
	local builtinErrhand = voze.errhand
	local function deferErrhand(msg)
		local handler = voze.errhand
		if handler == builtinErrhand then
			local ok, err = pcall(handler, msg)
			if not ok then
				io.stderr:write("Error in the error screen: ", errortext(err), "\n")
			end
			return
		end
		error_printer(msg)
		if handler == nil then
			return
		end
		local ok, err = pcall(handler, msg)
		if not ok then
			io.stderr:write("Error in voze.errhand: ", errortext(err), "\n")
		end
	end

	handlers[deferErrhand] = true

	result = xpcall(voze.init, deferErrhand)
	if not result then return 1, "error" end
	local main
	result, main = xpcall(voze.run, deferErrhand)
	if not result then return 1, "error" end

	if main == nil then
		return 0
	end
	return main
end

return function()
	local value, how = run()
	automation.endRun()
	-- A watched game whose files changed starts again, whatever ended the
	-- run (the error screen included).
	if automation.restartRequested() then
		return "restart"
	end
	return value, how
end
