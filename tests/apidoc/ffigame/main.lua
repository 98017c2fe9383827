-- A game that uses the generated services declarations the way a game would:
-- require("vozeservices") (found here through package.path, as a copy in the
-- game's folder would be) and calls through it.
local src
for i = 1, #arg do
	if arg[i] == "--src" then src = arg[i + 1] end
end
package.path = src .. "/docs/annotations/?.lua;" .. package.path

local ffi = require("ffi")
local services = require("vozeservices")
local failed = 0
local function check(ok, what)
	if not ok then
		failed = failed + 1
		print("FAIL " .. what)
	end
end

check(services == ffi.C, "require returns ffi.C")
check(require("vozeservices") == services, "a second require gives the same table")
check(services.zcloud_get_request_status(123456) == -1, "an unknown request reads -1")
local buffer = ffi.new("char[64]")
local n = tonumber(services.gx_get_current_locale(buffer, 64))
check(n > 0 and n <= 64, "the locale fills the buffer")
check(ffi.string(buffer, n):match("^[%a_]+$") ~= nil, "the locale is a name: " .. ffi.string(buffer, n))
-- The game's own declarations of the same functions still go through.
check(pcall(ffi.cdef, "int zcloud_get_request_status(int id);"), "declaring a function again")

print(failed == 0 and "ffigame: ok" or "ffigame: failed")
voze.event.quit(failed == 0 and 0 or 1)
