-- The no-game screen: what runs when no game was found. A mosaic of tiles
-- spells the engine's name and a small creature watches the player's taps.
-- All art is drawn for this project and kept here as Base64 PNG text.
-- The returned function installs the screen's configuration and callbacks;
-- it returns nil, so the boot goes on and runs them like any game.

local ART = {
	body = "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAZklEQVR42mNgGLZAJCrgPwhTSx1OjcRisi3QWDUNLybLAmIMxmYRzQwn2hJKDCfKEppaQA3D8VoyagFRFshMrKUKHrWAPAuoZQnBnExTCyi1hKQSlWaGo1c4xBhMVo1GbNU54I0HAHRi5P8b8BgDAAAAAElFTkSuQmCC",
	eyes = "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAMElEQVR42mNgGAWjYBTgBf+RAClyJBuObhA+ObINJwYMHgtoHkR0ieRRMApGwRACAN/f7xHrZTmBAAAAAElFTkSuQmCC",
	pupil = "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAGklEQVR42mNgAAI5OY3/IMyAzIELYgigawEAJhwQpbV1664AAAAASUVORK5CYII=",
	lids = "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAANElEQVR42mNgGAWjYBTgBBqrpv1Hx8TIkW04MXjwWCDZVPyfHDx4LMBlCTFyo2AUjILhCAByDqk5NFoGlwAAAABJRU5ErkJggg==",
	mouth = "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAJUlEQVR42mNgGAWjYBSMglEwCkgAFRpG/5ExTQ2niSWjYBTgBACA8xIr8aD33wAAAABJRU5ErkJggg==",
	tiles = "iVBORw0KGgoAAAANSUhEUgAAACAAAAAICAYAAACYhf2vAAAAbUlEQVR42mNgAIJnUQH/sWEGKPh1wu0/NgyTj1r17D82DJOvOJH3HxtmwGc5CK9xtvmPy3IQ3j3N5D8uy0HYuX7Nf1yWg3DUtKD/ow4YdcDAOwAEQBZhw7BsBLIIG4bJgyzChuHZFGgRNgySAwAWeoivUd4aDQAAAABJRU5ErkJggg==",
	glints = "iVBORw0KGgoAAAANSUhEUgAAACAAAAAICAYAAACYhf2vAAAAJElEQVR42mNggIL///9PA2EGHICm8iPXcpgCBjyA1vKjYBQAAAEnZBVh3c3aAAAAAElFTkSuQmCC",
}

-- Letters of the mosaic, 5 rows each ('#' is a tile).
local LETTERS = {
	N = { "#..#", "##.#", "#.##", "#..#", "#..#" },
	o = { "...", "###", "#.#", "#.#", "###" },
	G = { "###", "#..", "#.#", "#.#", "###" },
	A = { "###", "#.#", "###", "#.#", "#.#" },
	M = { "#...#", "##.##", "#.#.#", "#...#", "#...#" },
	E = { "###", "#..", "##.", "#..", "###" },
	Z = { "###", "..#", ".#.", "#..", "###" },
	O = { "###", "#.#", "#.#", "#.#", "###" },
	V = { "#.#", "#.#", "#.#", "#.#", ".#." },
	D = { "##.", "#.#", "#.#", "#.#", "##." },
	U = { "#.#", "#.#", "#.#", "#.#", "###" },
	[" "] = { "...", "...", "...", "...", "..." },
}

local LINES = { "No GAME", "ZOVAD UVEDU" }

-- The width of a line of the mosaic in tiles.
local function lineWidth(text)
	local w = 0
	for i = 1, #text do
		w = w + #LETTERS[text:sub(i, i)][1] + 1
	end
	return w - 1
end

-- How to run a game, for a person who started the runtime bare on a terminal.
local function printHint()
	if arg == nil or arg[1] ~= nil then
		return
	end
	local ok, isterminal = pcall(function()
		local ffi = require("ffi")
		pcall(ffi.cdef, "int isatty(int fd);")
		return ffi.C.isatty(1) == 1
	end)
	if ok and isterminal then
		print("No game given: run 'voze path/to/game' (a folder with main.lua or a .voze archive); 'voze --help' lists the options.")
	end
end

local function install()
	local g -- voze.graphics, once loaded
	local images = {}
	local tileQuads = {}
	local tiles = {} -- { col, row, line, sheet index, phase }
	local time = 0
	local look = { x = 0, y = 0 } -- where the creature looks, -1..1
	local blinkTimer, blinking = 2.5, 0
	local fingers, fingercount = {}, 0
	local lastTap

	function voze.conf(t)
		t.title = "Voze " .. voze._version .. " (" .. voze._version_codename .. ")"
		t.gammacorrect = true
		t.modules.audio = false
		t.modules.sound = false
		t.modules.physics = false
		t.modules.joystick = false
		t.window.resizable = true
		t.window.highdpi = true
		if voze._os == "iOS" then
			t.window.borderless = true
		end
	end

	local function decode(name)
		local data = voze.filesystem.newFileData(ART[name], name .. ".png", "base64")
		local img = g.newImage(data)
		img:setFilter("nearest", "nearest")
		return img
	end

	function voze.load()
		g = voze.graphics
		g.setBackgroundColor(136, 193, 206)
		for _, name in ipairs({ "body", "eyes", "pupil", "lids", "mouth", "tiles", "glints" }) do
			images[name] = decode(name)
		end
		local sw, sh = images.tiles:getDimensions()
		for i = 0, 3 do
			tileQuads[i + 1] = g.newQuad(i * 8, 0, 8, 8, sw, sh)
		end

		-- One tile per lit cell; each letter gets one colour.
		for line, text in ipairs(LINES) do
			local col = 0
			for i = 1, #text do
				local ch = text:sub(i, i)
				local glyph = LETTERS[ch] or LETTERS[" "]
				local colour = (i + line) % 4 + 1
				for r = 1, 5 do
					for c = 1, #glyph[r] do
						if glyph[r]:sub(c, c) == "#" then
							tiles[#tiles + 1] = { col + c - 1, r - 1, line, colour, (col + c) * 0.35 + r * 0.2 }
						end
					end
				end
				col = col + #glyph[1] + 1
			end
		end
	end

	function voze.update(dt)
		-- A long frame (a stall, a breakpoint) must not jump the animation.
		dt = math.min(dt, 0.1)
		time = time + dt
		blinkTimer = blinkTimer - dt
		if blinking > 0 then
			blinking = blinking - dt
		elseif blinkTimer <= 0 then
			blinking = 0.15
			blinkTimer = 2 + (time * 7.31) % 2.5
		end
	end

	-- Layout for the current drawable size: tile size and origins.
	local function layout()
		local w, h = g.getDimensions()
		local widest = 0
		for _, text in ipairs(LINES) do widest = math.max(widest, lineWidth(text)) end
		local tile = math.max(2, math.floor(math.min(w * 0.8 / widest, h * 0.5 / 12)))
		return w, h, tile
	end

	local function creaturePlace(w, h, tile)
		local scale = math.max(1, math.floor(tile * 0.6))
		local size = 24 * scale
		return w / 2 - size / 2, h - size - tile, scale
	end

	function voze.draw()
		local w, h, tile = layout()
		local small = math.max(1, math.floor(tile * 0.55))
		for _, tl in ipairs(tiles) do
			local size = tl[3] == 1 and tile or small
			local linewidth = lineWidth(LINES[tl[3]]) * size
			local top = tl[3] == 1 and h * 0.12 or h * 0.12 + 6.5 * tile
			local bob = math.sin(time * 2 + tl[5]) * size * 0.12
			local x = (w - linewidth) / 2 + tl[1] * size
			local y = top + tl[2] * size + bob
			g.setColor(255, 255, 255)
			g.draw(images.tiles, tileQuads[tl[4]], x, y, 0, size / 8, size / 8)
			local glint = (math.sin(time * 3 - tl[5] * 2) + 1) * 0.5
			g.setColor(255, 255, 255, 255 * glint)
			g.draw(images.glints, tileQuads[tl[4]], x, y, 0, size / 8, size / 8)
		end

		g.setColor(255, 255, 255)
		local cx, cy, scale = creaturePlace(w, h, tile)
		g.draw(images.body, cx, cy, 0, scale, scale)
		g.draw(images.mouth, cx, cy, 0, scale, scale)
		if blinking > 0 then
			g.draw(images.lids, cx, cy, 0, scale, scale)
		else
			g.draw(images.eyes, cx, cy, 0, scale, scale)
			for _, ex in ipairs({ 8.5, 15.5 }) do
				local px = ex - 2 + look.x * 1.5
				local py = 11 - 2 + look.y * 1.5
				g.draw(images.pupil, cx + px * scale, cy + py * scale, 0, scale, scale)
			end
		end
	end

	-- The creature turns its eyes toward (x, y) in drawable pixels.
	local function lookAt(x, y)
		local w, h, tile = layout()
		local cx, cy, scale = creaturePlace(w, h, tile)
		local dx = x - (cx + 12 * scale)
		local dy = y - (cy + 11 * scale)
		local len = math.sqrt(dx * dx + dy * dy)
		if len > 0 then
			look.x, look.y = dx / len, dy / len
		end
	end

	local function askToExit()
		local pressed = voze.window.showMessageBox("Exit No-Game Screen", "", { "OK", "Cancel" })
		if pressed == 1 then
			voze.event.quit()
		end
	end

	function voze.keypressed(key)
		if key == "escape" then
			voze.event.quit()
		end
	end

	function voze.keyreleased(key)
		if key == "f" then
			local fullscreen = voze.window.getFullscreen()
			voze.window.setFullscreen(not fullscreen)
		end
	end

	function voze.mousepressed(x, y, button, istouch)
		if not istouch then
			lookAt(x, y)
		end
	end

	function voze.touchpressed(id, x, y)
		if not fingers[id] then
			fingers[id] = true
			fingercount = fingercount + 1
		end
		lookAt(x, y)

		-- A quick second tap near the first, with one finger, asks to leave.
		if fingercount ~= 1 then
			return
		end
		local now = voze.timer and voze.timer.getTime() or time
		if lastTap and now - lastTap.time < 0.3 and math.abs(x - lastTap.x) < 50 and math.abs(y - lastTap.y) < 50 then
			lastTap = nil
			askToExit()
		else
			lastTap = { time = now, x = x, y = y }
		end
	end

	function voze.touchmoved(id, x, y)
		lookAt(x, y)
	end

	function voze.touchreleased(id)
		if fingers[id] then
			fingers[id] = nil
			fingercount = fingercount - 1
		end
	end
end

return function()
	printHint()
	install()
end
