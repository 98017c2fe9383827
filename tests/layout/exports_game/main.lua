-- Resolves through ffi.C every name listed in the file given on the command
-- line, as a game would: the services through the declarations file a game
-- copies (require "vozeservices"), the rest as the engine's own chunks
-- declared them (or, for a C library function, declared here).
local root, list = arg[#arg - 1], arg[#arg]
package.path = root .. "/docs/annotations/?.lua;" .. package.path
local ffi = require("ffi")
require("vozeservices")

local failed, count = 0, 0
for name in io.lines(list) do
	count = count + 1
	local ok, f = pcall(function() return ffi.C[name] end)
	if not ok then
		-- Not declared by anything loaded: declare it as a function to look it up.
		pcall(ffi.cdef, "void " .. name .. "(void);")
		ok, f = pcall(function() return ffi.C[name] end)
	end
	if not ok or type(f) ~= "cdata" then
		failed = failed + 1
		print("does not resolve through ffi.C: " .. name .. " (" .. tostring(f) .. ")")
	end
end
if count == 0 then
	failed = failed + 1
	print("no names to resolve")
end
print(failed == 0 and ("exports game: ok (" .. count .. " names)") or "exports game: failed")
voze.event.quit(failed == 0 and 0 or 1)
