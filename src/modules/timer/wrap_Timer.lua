-- The per-frame functions through the FFI when the compiler is on, so the
-- main loop compiles to machine code instead of stopping at C functions.
local timer, ffi = ...

if not ffi then return end

pcall(ffi.cdef, [[
void voze_timer_ffi_step(void);
double voze_timer_ffi_getdelta(void);
double voze_timer_ffi_gettime(void);
void voze_timer_ffi_sleep(double seconds);
]])
local C = ffi.C
if not pcall(function() return C.voze_timer_ffi_step, C.voze_timer_ffi_getdelta, C.voze_timer_ffi_gettime, C.voze_timer_ffi_sleep end) then
	return
end

local classicSleep = timer.sleep

function timer.step()
	C.voze_timer_ffi_step()
end

function timer.getDelta()
	return C.voze_timer_ffi_getdelta()
end

function timer.getTime()
	return C.voze_timer_ffi_gettime()
end

function timer.sleep(seconds)
	if type(seconds) ~= "number" then
		-- The C function raises the argument error.
		return classicSleep(seconds)
	end
	C.voze_timer_ffi_sleep(seconds)
end
