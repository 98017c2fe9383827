-- Checks an FFI declaration file of the services bridge: it loads and binds
-- in this process, declares every exported function, declares nothing else,
-- and each declaration has the types of the exported definition.

local model = require("model")

local M = {}

function M.check(file, exports)
	local problems = {}
	local function fail(fmt, ...) problems[#problems + 1] = string.format(fmt, ...) end
	local okRead, text = pcall(model.readFile, file)
	if not okRead then
		return { file .. ": " .. tostring(text) }
	end
	local block = text:match("ffi%.cdef%s*%[%[(.-)%]%]")
	if not block then
		return { file .. ": no ffi.cdef[[ ... ]] block" }
	end
	local declared = {}
	for decl in block:gmatch("([^;]+);") do
		decl = decl:gsub("^%s+", "")
		local name = model.cname(decl)
		if name then declared[name] = decl end
	end

	local okLoad, C = pcall(dofile, file)
	if not okLoad then
		fail("%s does not load: %s", file, tostring(C))
		C = nil
	end
	for _, name in ipairs(model.sortedKeys(exports)) do
		if not declared[name] then
			fail("%s is exported by src/services/%s but not declared", name, exports[name].file)
		elseif model.csignature(declared[name]) ~= model.csignature(exports[name].decl) then
			fail("%s is declared as %s but exported as %s", name, declared[name], exports[name].decl)
		end
	end
	for _, name in ipairs(model.sortedKeys(declared)) do
		if not exports[name] then
			fail("%s is declared but the services bridge does not export it", name)
		elseif C then
			local okBind, err = pcall(function() return C[name] end)
			if not okBind then fail("%s does not bind: %s", name, tostring(err)) end
		end
	end
	return problems
end

return M
