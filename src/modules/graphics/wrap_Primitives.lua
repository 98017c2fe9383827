-- rectangle and circle through the FFI when the JIT is on, so loops drawing
-- shapes stay compiled instead of leaving the trace for a C function on every
-- call. Only the plain forms with numbers and "fill" or "line" take this
-- path; corner radii, numeric strings, other modes and bad arguments go to
-- the C functions (tail calls, so their errors name the caller's call), which
-- raise the errors.

local graphics, ffifuncspointer = ...

if type(jit) ~= "table" or not jit.status() then
	return
end

local okffi, ffi = pcall(require, "ffi")
if not okffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_Primitives_FFI {
	int (*rectangle)(int mode, double x, double y, double w, double h);
	int (*circle)(int mode, double x, double y, double radius, int hassegments, double segments);
} voze_Primitives_FFI;
]])

local funcs = ffi.cast("voze_Primitives_FFI *", ffifuncspointer)
local ffirectangle, fficircle = funcs.rectangle, funcs.circle
local rectangle, circle = graphics.rectangle, graphics.circle
local type = type

local function modeOf(mode)
	if mode == "fill" then
		return 0
	elseif mode == "line" then
		return 1
	end
	return nil
end

-- The arguments are passed on as they came, so that a missing one is still
-- "no value" in the C function's error.
function graphics.rectangle(...)
	local mode, x, y, w, h, rx = ...
	local m = modeOf(mode)
	if m and rx == nil and type(x) == "number" and type(y) == "number" and type(w) == "number"
		and type(h) == "number" and ffirectangle(m, x, y, w, h) == 0 then
		return
	end
	return rectangle(...)
end

function graphics.circle(...)
	local mode, x, y, radius, segments = ...
	local m = modeOf(mode)
	if m and type(x) == "number" and type(y) == "number" and type(radius) == "number" then
		local t = type(segments)
		if t == "nil" then
			if fficircle(m, x, y, radius, 0, 0) == 0 then
				return
			end
		elseif t == "number" and fficircle(m, x, y, radius, 1, segments) == 0 then
			return
		end
	end
	return circle(...)
end
