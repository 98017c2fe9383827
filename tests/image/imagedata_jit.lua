-- ImageData from Lua with the JIT compiler on: the FFI fast paths.
jit.on()
local dir = arg[0]:match("^(.*/)") or "./"
return dofile(dir .. "imagedata_common.lua")(true)
