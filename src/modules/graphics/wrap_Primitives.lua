-- rectangle, circle and draw of an Image, Canvas or Text through the FFI when the
-- JIT is on, so loops drawing shapes and images stay compiled instead of
-- leaving the trace for a C function on every call. Only the plain forms
-- with numbers (and "fill" or "line") take this path; corner radii, quads,
-- other drawables, numeric strings, other modes and bad arguments go to the
-- C functions (tail calls, so their errors name the caller's call), which
-- raise the errors.

local graphics, ffifuncspointer, Image_mt, Canvas_mt, Text_mt, jitstate, ffi = ...

if not ffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_Primitives_FFI {
	int (*rectangle)(int mode, double x, double y, double w, double h);
	int (*circle)(int mode, double x, double y, double radius, int hassegments, double segments);
	int (*draw)(void *proxy, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
	            double ky);
	int (*drawat)(void *proxy, double x, double y);
	int (*textdraw)(void *proxy, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
	                double ky);
	int (*textdrawat)(void *proxy, double x, double y);
} voze_Primitives_FFI;
]])

local funcs = ffi.cast("voze_Primitives_FFI *", ffifuncspointer)
local ffirectangle, fficircle, ffidraw, ffidrawat = funcs.rectangle, funcs.circle, funcs.draw, funcs.drawat
local ffitextdraw, ffitextdrawat = funcs.textdraw, funcs.textdrawat
local rectangle, circle, draw = graphics.rectangle, graphics.circle, graphics.draw
local type, getmetatable = type, getmetatable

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
-- jitstate.on is false once the game switched the JIT off: a reference taken
-- before then goes straight to the C function, never to an interpreted FFI
-- call.
function graphics.rectangle(...)
	if not jitstate.on then
		return rectangle(...)
	end
	local mode, x, y, w, h, rx = ...
	local m = modeOf(mode)
	if m and rx == nil and type(x) == "number" and type(y) == "number" and type(w) == "number"
		and type(h) == "number" and ffirectangle(m, x, y, w, h) == 0 then
		return
	end
	return rectangle(...)
end

function graphics.circle(...)
	if not jitstate.on then
		return circle(...)
	end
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

local function opt(v)
	local t = type(v)
	return t == "number" or t == "nil"
end

-- Only proxies of the two texture types and of Text reach the FFI: their
-- metatables are the engine's own, which Lua code cannot give to anything
-- else. Each kind has its own C functions, which check the proxy's type
-- again.
function graphics.draw(...)
	if not jitstate.on then
		return draw(...)
	end
	local drawable, x, y, a, sx, sy, ox, oy, kx, ky = ...
	local mt = getmetatable(drawable)
	local at, full
	if mt == Image_mt or mt == Canvas_mt then
		at, full = ffidrawat, ffidraw
	elseif mt == Text_mt then
		at, full = ffitextdrawat, ffitextdraw
	end
	if at and type(x) == "number" and type(y) == "number" then
		if a == nil and sx == nil and sy == nil and ox == nil and oy == nil and kx == nil and ky == nil then
			if at(drawable, x, y) == 0 then
				return
			end
		elseif opt(a) and opt(sx) and opt(sy) and opt(ox) and opt(oy) and opt(kx) and opt(ky) then
			sx = sx or 1
			if full(drawable, x, y, a or 0, sx, sy or sx, ox or 0, oy or 0, kx or 0, ky or 0) == 0 then
				return
			end
		end
	end
	return draw(...)
end
