-- SpriteBatch:add and :set through the FFI while the JIT is on, so loops
-- that fill a batch stay compiled. Only plain numbers take this path; a Quad,
-- numeric strings, bad arguments and released batches go to the C methods
-- (tail calls, so their errors name the caller's call), which raise the
-- errors.

local SpriteBatch_mt, ffifuncspointer, ffi = ...
local SpriteBatch = SpriteBatch_mt.__index

if not ffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_SpriteBatch_FFI {
	int (*add)(void *proxy, int index, double x, double y, double a, double sx, double sy, double ox, double oy,
	           double kx, double ky);
	int (*addAt)(void *proxy, int index, double x, double y);
	int (*append)(void *proxy, double x, double y);
} voze_SpriteBatch_FFI;
]])

local ffifuncs = ffi.cast("voze_SpriteBatch_FFI *", ffifuncspointer)
local ffiadd, ffiaddat, ffiappend = ffifuncs.add, ffifuncs.addAt, ffifuncs.append
local add, set = SpriteBatch.add, SpriteBatch.set
local type, getmetatable = type, getmetatable
local jitstatus = jit.status

-- With the JIT turned off later the FFI calls would be interpreted, slower
-- than the C methods. Asking costs as much as adding many sprites, so the
-- answer is kept for CHECK_CALLS calls: budget counts them down while the
-- JIT is on, and below 0 while it is off.
local CHECK_CALLS = 4096
local budget = 1

local function fast()
	local b = budget - 1
	budget = b
	if b > 0 then
		return true
	end
	if b == 0 or b < -CHECK_CALLS then
		if jitstatus() == true then
			budget = CHECK_CALLS
			return true
		end
		budget = -1
	end
	return false
end

local function opt(v)
	local t = type(v)
	return t == "number" or t == "nil"
end

local function plain(x, y, a, sx, sy, ox, oy, kx, ky)
	return type(x) == "number" and type(y) == "number" and opt(a) and opt(sx) and opt(sy) and opt(ox) and opt(oy)
		and opt(kx) and opt(ky)
end

-- The sprite id (index + 1), 0 when nothing was written, or -1: go to C.
-- The FFI reads self as a proxy, so anything else (a light userdata such as a
-- touch id, a foreign userdata) must go to C: the metatable tells, for the
-- price of one load and compare in a trace.
local function write(self, index, x, y, a, sx, sy, ox, oy, kx, ky)
	if getmetatable(self) ~= SpriteBatch_mt or not plain(x, y, a, sx, sy, ox, oy, kx, ky) then
		return -1
	end
	if a == nil and sx == nil and sy == nil and ox == nil and oy == nil and kx == nil and ky == nil then
		if index == -1 then
			return ffiappend(self, x, y)
		end
		return ffiaddat(self, index, x, y)
	end
	sx = sx or 1
	return ffiadd(self, index, x, y, a or 0, sx, sy or sx, ox or 0, oy or 0, kx or 0, ky or 0)
end

-- The arguments are taken out of ... before fast() asks the JIT's status:
-- a trace that resumes after that call cannot read a vararg frame, and its
-- recording would be aborted every time, until the loop falls back to the
-- interpreter. The C methods get ... itself, so that a missing argument is
-- still "no value" in their errors.
function SpriteBatch:add(...)
	local x, y, a, sx, sy, ox, oy, kx, ky = ...
	if fast() then
		local id = write(self, -1, x, y, a, sx, sy, ox, oy, kx, ky)
		if id >= 0 then
			return id
		end
	end
	return add(self, ...)
end

function SpriteBatch:set(id, ...)
	local x, y, a, sx, sy, ox, oy, kx, ky = ...
	-- Ids outside the batch write nothing; id 0 must not become "append".
	if fast() and type(id) == "number" and id >= 1 and id <= 2147483647
		and write(self, id - id % 1 - 1, x, y, a, sx, sy, ox, oy, kx, ky) >= 0 then
		return
	end
	return set(self, id, ...)
end
