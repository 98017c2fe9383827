-- ImageData from Lua with the JIT compiler off (as on iOS): native methods.
jit.off()
local dir = arg[0]:match("^(.*/)") or "./"
return dofile(dir .. "imagedata_common.lua")(false)
