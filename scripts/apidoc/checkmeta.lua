-- Checks LuaLS definition files (---@meta) the way an editor reads them:
-- every function they annotate exists in the runtime, and every function the
-- runtime registers is annotated (methods through the ---@class parents).

local model = require("model")
local sortedKeys = model.sortedKeys

local M = {}

-- Called by the main loop (voze.run) rather than dispatched through voze.handlers.
local LOOP_CALLBACKS = { load = true, update = true, draw = true, conf = true }

local function parse(dir, problems)
	local found = { voze = {}, modules = {}, classes = {}, services = {}, libraries = {} }
	local files = model.listDir(dir, "%.lua$")
	if #files == 0 then
		problems[#problems + 1] = dir .. ": no annotation files"
	end
	for _, file in ipairs(files) do
		local path = dir .. "/" .. file
		local chunk, err = loadfile(path)
		if not chunk then
			problems[#problems + 1] = string.format("%s does not parse: %s", file, err)
		end
		local pending
		for line in model.readFile(path):gmatch("[^\n]+") do
			local cls, parent = line:match("^%-%-%-@class ([%w_%.]+)%s*:?%s*([%w_%.]*)%s*$")
			if cls then
				pending = { name = cls, parent = parent ~= "" and parent or nil }
			end
			local var = line:match("^local ([%w_]+) = {}")
			if var and pending then
				if pending.name ~= var then
					problems[#problems + 1] = string.format("%s: class %s is kept in local %s", file, pending.name, var)
				end
				-- The FFI library's table and the required modules are not engine types.
				if var ~= "vozeservices" and not model.isLibrary[var] then
					found.classes[var] = { parent = pending.parent, methods = {}, file = file }
				end
				pending = nil
			end
			local top = line:match("^function voze%.([%w_]+)%(")
			if top then found.voze[top] = file end
			local m, f = line:match("^function voze%.([%w_]+)%.([%w_]+)%(")
			if m then
				found.modules[m] = found.modules[m] or {}
				found.modules[m][f] = file
			end
			local c, meth = line:match("^function ([%w_]+):([%w_]+)%(")
			if c then
				if not found.classes[c] then
					problems[#problems + 1] = string.format("%s: method %s:%s of an undeclared class", file, c, meth)
				else
					found.classes[c].methods[meth] = true
				end
			end
			local lib, lf = line:match("^function ([%w_]+)%.([%w_]+)%(")
			if lib and model.isLibrary[lib] then
				found.libraries[lib] = found.libraries[lib] or {}
				found.libraries[lib][lf] = file
			end
			local svc = line:match("^function vozeservices%.([%w_]+)%(")
			if svc then found.services[svc] = true end
		end
	end
	return found
end

local function allMethods(classes, name, seen)
	seen = seen or {}
	local cls = classes[name]
	if not cls or seen[name] then return {} end
	seen[name] = true
	local all = {}
	if cls.parent then
		for m in pairs(allMethods(classes, cls.parent, seen)) do all[m] = true end
	end
	for m in pairs(cls.methods) do all[m] = true end
	return all
end

local function compare(runtime, annotated, what, problems)
	for _, n in ipairs(sortedKeys(runtime)) do
		if not annotated[n] then
			problems[#problems + 1] = string.format("%s%s exists at run time but is not annotated", what, n)
		end
	end
	for _, n in ipairs(sortedKeys(annotated)) do
		if not runtime[n] then
			problems[#problems + 1] = string.format("%s%s is annotated but does not exist at run time", what, n)
		end
	end
end

function M.check(dir, api, exports)
	local problems = {}
	local found = parse(dir, problems)

	local runtimeTop = {}
	for n in pairs(api.voze) do runtimeTop[n] = true end
	for n in pairs(found.voze) do
		-- Callbacks are the game's to define: they exist as the runtime's dispatch.
		if LOOP_CALLBACKS[n] or (voze.handlers and rawget(voze.handlers, n)) then runtimeTop[n] = true end
	end
	compare(runtimeTop, found.voze, "voze.", problems)

	local mods = {}
	for m in pairs(api.modules) do mods[m] = true end
	for m in pairs(found.modules) do mods[m] = true end
	for _, m in ipairs(sortedKeys(mods)) do
		compare(api.modules[m] or {}, found.modules[m] or {}, "voze." .. m .. ".", problems)
	end

	local types = {}
	for t in pairs(api.types) do types[t] = true end
	for t in pairs(found.classes) do
		if t ~= "Object" then types[t] = true end
	end
	for _, t in ipairs(sortedKeys(types)) do
		if not found.classes[t] then
			problems[#problems + 1] = string.format("type %s exists at run time but has no ---@class", t)
		elseif not api.types[t] then
			problems[#problems + 1] = string.format("class %s is annotated but no such type exists at run time", t)
		else
			compare(api.types[t], allMethods(found.classes, t), t .. ":", problems)
		end
	end

	for _, lib in ipairs(model.LIBRARIES) do
		compare(api.libraries[lib], found.libraries[lib] or {}, lib .. ".", problems)
	end

	if exports then
		local exported = {}
		for n in pairs(exports) do exported[n] = true end
		compare(exported, found.services, "vozeservices.", problems)
	end
	return problems
end

return M
