-- What the runtime registers, what the data files describe, and the checks
-- that keep the two the same.

local sig = require("sig")

local M = {}

local function sortedKeys(t)
	local keys = {}
	for k in pairs(t) do keys[#keys + 1] = k end
	table.sort(keys)
	return keys
end
M.sortedKeys = sortedKeys

-- Methods every object has (set on each type's metatable by the binding layer).
M.OBJECT_METHODS = { type = true, typeOf = true }

-- The runtime's own Lua modules that a game gets with require("name") rather
-- than through the voze table. (The third-party libraries it bundles, utf8,
-- enet and socket, are documented by their authors.)
M.LIBRARIES = { "profiler" }
local isLibrary = {}
for _, name in ipairs(M.LIBRARIES) do isLibrary[name] = true end
M.isLibrary = isLibrary

-- The name a page's functions are called by: voze, voze.graphics, profiler.
function M.qualified(page)
	if page == "voze" or isLibrary[page] then return page end
	return "voze." .. page
end

-- The registered API: functions of the voze table, of each module, and the
-- methods of each object type's metatable (inherited ones included). Names
-- starting with "_" are the runtime's own and not part of the API.
function M.walk()
	local api = { voze = {}, vozefields = {}, modules = {}, fields = {}, types = {}, libraries = {} }
	for k, v in pairs(voze) do
		-- Plain values of the voze table (_version, _os ...) are read by games.
		local t = type(v)
		if type(k) == "string" and (t == "string" or t == "number" or t == "boolean") then
			api.vozefields[k] = t
		end
	end
	for k, v in pairs(voze) do
		if type(k) == "string" and k:sub(1, 1) ~= "_" then
			if type(v) == "function" then
				api.voze[k] = true
			elseif type(v) == "table" and package.loaded["voze." .. k] == v then
				local fs, fields = {}, {}
				for fk, fv in pairs(v) do
					if type(fk) == "string" and fk:sub(1, 1) ~= "_" then
						if type(fv) == "function" then fs[fk] = true else fields[fk] = type(fv) end
					end
				end
				api.modules[k] = fs
				api.fields[k] = fields
			end
		end
	end
	-- What require gives this game (the apidoc folder has no module of these
	-- names, so the runtime's own is found).
	for _, name in ipairs(M.LIBRARIES) do
		local lib = require(name)
		if type(lib) ~= "table" then
			error(string.format("require(%q) gives a %s, not a table", name, type(lib)), 0)
		end
		local fs = {}
		for fk, fv in pairs(lib) do
			if type(fk) == "string" and type(fv) == "function" then fs[fk] = true end
		end
		api.libraries[name] = fs
	end
	for k, v in pairs(debug.getregistry()) do
		if type(k) == "string" and type(v) == "table" and rawget(v, "__index") == v
			and type(rawget(v, "typeOf")) == "function" then
			local ms = {}
			for mk, mv in pairs(v) do
				if type(mk) == "string" and type(mv) == "function" and mk:sub(1, 1) ~= "_" then
					ms[mk] = true
				end
			end
			api.types[k] = ms
		end
	end
	return api
end

local function shellQuote(s)
	return "'" .. s:gsub("'", "'\\''") .. "'"
end

local function listDir(dir, pattern)
	local names = {}
	local p = io.popen("ls -1 " .. shellQuote(dir) .. " 2>/dev/null")
	if p then
		for line in p:lines() do
			if line:match(pattern) then names[#names + 1] = line end
		end
		p:close()
	end
	table.sort(names)
	return names
end
M.listDir = listDir

local function readFile(path)
	local f, err = io.open(path, "rb")
	if not f then error(err, 0) end
	local s = f:read("*a")
	f:close()
	return s
end
M.readFile = readFile

-- The exported functions of the services bridge, from its sources:
-- { name = { decl = "int f(int id)", file = "Cloud.cpp" } }.
function M.exports(root)
	local exports = {}
	local dir = root .. "/src/services"
	local files = listDir(dir, "%.cpp$")
	for _, file in ipairs(listDir(dir .. "/linux", "%.cpp$")) do
		files[#files + 1] = "linux/" .. file
	end
	for _, file in ipairs(files) do
		for line in readFile(dir .. "/" .. file):gmatch("[^\n]+") do
			local decl = line:match("^VOZE_EXPORT%s+(.-%))")
			if decl then
				local name = decl:match("([%w_]+)%s*%(")
				exports[name] = { decl = decl, file = file }
			end
		end
	end
	return exports
end

-- The C name in a declaration "ret name(args)".
function M.cname(decl)
	return decl:match("([%w_]+)%s*%(")
end

local function ctype(t)
	t = t:gsub("^%s+", ""):gsub("%s+$", "")
	local typ = t:match("^(.-[%s%*])[%w_]+$")
	if typ and typ:match("[%w_]") then t = typ end
	return (t:gsub("%s*%*%s*", "*"):gsub("%s+", " "):gsub("^%s+", ""):gsub("%s+$", ""))
end

-- A declaration without parameter names, so that two declarations of the
-- same function compare equal: "const char*zhttps_get_https_response_data(int,uint64_t*)".
function M.csignature(decl)
	local ret, name, args = decl:match("^%s*(.-)([%w_]+)%s*%((.*)%)%s*;?%s*$")
	if not name then return nil end
	local types = {}
	if not args:match("^%s*void%s*$") and args:match("%S") then
		for a in args:gmatch("[^,]+") do types[#types + 1] = ctype(a) end
	end
	return ctype(ret) .. " " .. name .. "(" .. table.concat(types, ",") .. ")"
end

-- Loads docs/api/data/*.lua and parses every entry. Returns the data by
-- page ("voze", module names, "services") and the problems found.
function M.load(root, api)
	local problems = {}
	local data = {}
	local dir = root .. "/docs/api/data"
	local function fail(fmt, ...) problems[#problems + 1] = string.format(fmt, ...) end
	for _, file in ipairs(listDir(dir, "%.lua$")) do
		local page = file:gsub("%.lua$", "")
		local chunk, err = loadfile(dir .. "/" .. file)
		local ok, d = false, err
		if chunk then ok, d = pcall(chunk) end
		if not ok or type(d) ~= "table" then
			fail("%s: %s", file, tostring(d))
		else
			local pok, perr = pcall(M.parsePage, page, d)
			if pok then data[page] = d else fail("%s", perr) end
		end
	end
	for _, name in ipairs(sortedKeys(api.modules)) do
		if not data[name] and not problems[1] then
			fail("module voze.%s has no data file docs/api/data/%s.lua", name, name)
		end
	end
	for _, name in ipairs(M.LIBRARIES) do
		if not data[name] and not problems[1] then
			fail("library %s has no data file docs/api/data/%s.lua", name, name)
		end
	end
	for _, name in ipairs({ "voze", "services" }) do
		if not data[name] and not problems[1] then
			fail("docs/api/data/%s.lua is missing", name)
		end
	end
	return data, problems
end

local function parseEntries(t, where)
	local out = {}
	for name, e in pairs(t or {}) do
		out[name] = sig.entry(e, where .. "." .. name)
	end
	return out
end

function M.parsePage(page, d)
	if page == "services" then
		for _, fam in ipairs(d.families or {}) do
			for i, e in ipairs(fam.functions) do
				if type(e[1]) ~= "string" or type(e[2]) ~= "string" or not M.cname(e[1]) then
					error(string.format("services.lua: %s entry %d is { \"C declaration\", \"description\" }",
						fam.prefix or "?", i), 0)
				end
			end
		end
		return
	end
	local base = M.qualified(page)
	d.parsed = parseEntries(d.functions, base)
	d.parsedCallbacks = parseEntries(d.callbacks, base)
	d.parsedTypes = {}
	for tname, t in pairs(d.types or {}) do
		d.parsedTypes[tname] = parseEntries(t.methods, tname)
	end
end

local function diff(registered, described, what, problems, verb)
	verb = verb or "registered"
	for _, name in ipairs(sortedKeys(registered)) do
		if not described[name] then
			problems[#problems + 1] = string.format("%s%s is %s but has no entry", what, name, verb)
		end
	end
	for _, name in ipairs(sortedKeys(described)) do
		if not registered[name] then
			problems[#problems + 1] = string.format("%s%s has an entry but no such function is %s", what, name, verb)
		end
	end
end

-- The methods a type defines itself: those its parent does not have.
function M.ownMethods(api, data, tname)
	local parent = M.typeInfo(data, tname).parent
	local inherited = parent == "Object" and M.OBJECT_METHODS or api.types[parent] or {}
	local own = {}
	for m in pairs(api.types[tname] or {}) do
		if not inherited[m] then own[m] = true end
	end
	return own
end

-- { page = ..., parent = ..., about = ..., methods = parsed } of a type.
function M.typeInfo(data, tname)
	for page, d in pairs(data) do
		if d.types and d.types[tname] then
			local t = d.types[tname]
			return { page = page, parent = t.parent or "Object", about = t.about, methods = d.parsedTypes[tname] }
		end
	end
	return {}
end

local BUILTIN_TYPES = {
	["nil"] = true, any = true, boolean = true, string = true, number = true, integer = true,
	["function"] = true, table = true, thread = true, userdata = true, lightuserdata = true,
}

-- Every name in a signature's types is a Lua type, an engine type or an enum,
-- so a misspelled type does not reach the editor as an unknown class.
function M.checkTypeNames(api, data, problems)
	local known = { Object = true }
	for t in pairs(api.types) do known[t] = true end
	for _, d in pairs(data) do
		for e in pairs(d.enums or {}) do known[e] = true end
		for t in pairs(d.tables or {}) do known[t] = true end
	end
	local function checkEntry(where, e)
		for _, s in ipairs(e.sigs) do
			for _, list in ipairs({ s.params, s.results }) do
				for _, it in ipairs(list) do
					local ty = it.type:gsub('"[^"]*"', "")
					for name in ty:gmatch("[%a_][%w_]*") do
						if not BUILTIN_TYPES[name] and not known[name] then
							problems[#problems + 1] = string.format("%s: unknown type %s in %q", where, name, s.text)
						end
					end
				end
			end
		end
	end
	for page, d in pairs(data) do
		local q = M.qualified(page) .. "."
		for name, e in pairs(d.parsed or {}) do checkEntry(q .. name, e) end
		for name, e in pairs(d.parsedCallbacks or {}) do checkEntry(q .. name, e) end
		for tname, methods in pairs(d.parsedTypes or {}) do
			for name, e in pairs(methods) do checkEntry(tname .. ":" .. name, e) end
		end
	end
end

-- An enum may carry check(value), which raises when the runtime refuses the
-- value: every listed value must pass.
function M.checkEnums(data, problems)
	for _, page in ipairs(sortedKeys(data)) do
		for _, ename in ipairs(sortedKeys(data[page].enums or {})) do
			local e = data[page].enums[ename]
			if e.check then
				for _, v in ipairs(e) do
					local ok, err = pcall(e.check, v)
					if not ok then
						problems[#problems + 1] = string.format("enum %s: the runtime refuses %q (%s)", ename, v, tostring(err))
					end
				end
			end
		end
	end
end

function M.check(api, data, exports)
	local problems = {}
	local callbacks = data.voze.callbacks or {}
	local vozefns = {}
	for name in pairs(api.voze) do
		if not callbacks[name] then vozefns[name] = true end
	end
	diff(vozefns, data.voze.parsed, "voze.", problems)
	diff(api.vozefields, data.voze.fields or {}, "voze.", problems)
	for name, fs in pairs(api.modules) do
		diff(fs, data[name].parsed, "voze." .. name .. ".", problems)
	end
	for name, fs in pairs(api.libraries) do
		diff(fs, data[name].parsed, name .. ".", problems)
	end
	for page in pairs(data) do
		if page ~= "voze" and page ~= "services" and not api.modules[page] and not isLibrary[page] then
			problems[#problems + 1] = string.format("docs/api/data/%s.lua describes a module that is not registered", page)
		end
	end

	-- Each type in exactly one data file, with its parent's methods.
	local owner = {}
	for page, d in pairs(data) do
		for tname in pairs(d.types or {}) do
			if owner[tname] then
				problems[#problems + 1] = string.format("type %s is described in both %s and %s", tname, owner[tname], page)
			end
			owner[tname] = page
		end
	end
	for _, tname in ipairs(sortedKeys(api.types)) do
		if not owner[tname] then
			problems[#problems + 1] = string.format("type %s is registered but no data file describes it", tname)
		end
	end
	for _, tname in ipairs(sortedKeys(owner)) do
		if tname == "Object" then
			-- Not a registered type: the methods the binding layer gives every type.
			diff(M.OBJECT_METHODS, M.typeInfo(data, tname).methods, "Object:", problems)
		elseif not api.types[tname] then
			problems[#problems + 1] = string.format("type %s is described but not registered", tname)
		else
			local info = M.typeInfo(data, tname)
			local pm = info.parent == "Object" and M.OBJECT_METHODS or api.types[info.parent]
			if not pm then
				problems[#problems + 1] = string.format("type %s names the parent %s, which is not registered", tname, info.parent)
			else
				for m in pairs(pm) do
					if not api.types[tname][m] then
						problems[#problems + 1] = string.format("type %s lacks %s:%s, so %s is not its parent", tname, info.parent, m, info.parent)
					end
				end
				diff(M.ownMethods(api, data, tname), info.methods, tname .. ":", problems)
			end
		end
	end

	M.checkTypeNames(api, data, problems)
	M.checkEnums(data, problems)

	local described = {}
	for _, fam in ipairs(data.services.families) do
		for _, e in ipairs(fam.functions) do
			local name = M.cname(e[1])
			described[name] = true
			local src = exports[name]
			if src and M.csignature(src.decl) ~= M.csignature(e[1]) then
				problems[#problems + 1] = string.format("services: the entry declares %s but %s exports %s", e[1], src.file, src.decl)
			end
		end
	end
	local exported = {}
	for name in pairs(exports) do exported[name] = true end
	diff(exported, described, "services: ", problems, "exported")
	return problems
end

return M
