-- The per-frame functions through the FFI when the compiler is on, so the
-- main loop compiles to machine code instead of stopping at C functions.
local event, classic, ffi = ...

if not ffi then return end

pcall(ffi.cdef, [[
int voze_event_ffi_pump(void);
int voze_event_ffi_hasmessages(void);
]])
local C = ffi.C
-- Without exported symbols (a host program that hides them) keep the C
-- functions.
if not pcall(function() return C.voze_event_ffi_pump, C.voze_event_ffi_hasmessages end) then return end

local classicPump, classicIterator = classic.pump, classic.iterator

function event.pump()
	if C.voze_event_ffi_pump() ~= 0 then
		-- Failed: the C function raises the error with its message.
		classicPump()
	end
end

local function iterator()
	if C.voze_event_ffi_hasmessages() == 0 then
		return nil
	end
	return classicIterator()
end

function event.poll()
	return iterator
end
