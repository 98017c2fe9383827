-- RandomGenerator:random in Lua, so the integer ranges need no C call of
-- their own. With the JIT on, the draw itself goes through the FFI, which
-- keeps loops that call random() compiled.

local RandomGenerator_mt, ffifuncspointer, ffi = ...
local RandomGenerator = RandomGenerator_mt.__index

local type, error, floor, getmetatable = type, error, math.floor, getmetatable

local function range(r, l, u)
	if u ~= nil then
		if type(l) ~= "number" then error("bad argument #1 to 'random' (number expected)", 3) end
		if type(u) ~= "number" then error("bad argument #2 to 'random' (number expected)", 3) end
		return floor(r * (u - l + 1)) + l
	elseif l ~= nil then
		if type(l) ~= "number" then error("bad argument #1 to 'random' (number expected)", 3) end
		return floor(r * l) + 1
	end
	return r
end

local _random = RandomGenerator._random

-- Not tail calls: range reports argument errors at the level of the
-- caller of random.
function RandomGenerator:random(l, u)
	local v = range(_random(self), l, u)
	return v
end

if not ffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_RandomGenerator_FFI {
	double (*random)(void *proxy);
} voze_RandomGenerator_FFI;
]])

local ffifuncs = ffi.cast("voze_RandomGenerator_FFI *", ffifuncspointer)
local ffirandom = ffifuncs.random

function RandomGenerator:random(l, u)
	-- The FFI function reads self as a proxy: only a value with the
	-- generator's metatable goes there (a light userdata or a foreign one
	-- would be read as one). It gives -1 for a released generator; the C
	-- method then raises the error.
	local r = -1
	if getmetatable(self) == RandomGenerator_mt then
		r = ffirandom(self)
	end
	if r < 0 then
		r = _random(self)
	end
	local v = range(r, l, u)
	return v
end
